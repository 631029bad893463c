/*
 * Derives two switches from the command line and the opacities that follow from them, and paints a
 * card's edge. The rules are plain functions over an argument list; the overloads without
 * parameters feed them the process's own arguments once and keep the answer. Edge fills the band
 * between two rounded rectangles with a diagonal white gradient and asks for a repaint when its
 * radius changes.
 */
#include "Quendle/views/Glass.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>

#include <algorithm>

namespace Quendle::Glass {

namespace {
bool has(const std::vector<std::string>& arguments, const char* flag) {
    return std::find(arguments.begin(), arguments.end(), flag) != arguments.end();
}

std::vector<std::string> processArguments() {
    std::vector<std::string> out;
    // Without an application object the list is empty, which reads as glass allowed and no clear
    // shot.
    if (!QCoreApplication::instance()) return out;
    for (const auto& a : QCoreApplication::arguments()) out.push_back(a.toStdString());
    return out;
}
}  // namespace

bool clearShot(const std::vector<std::string>& arguments) { return has(arguments, "--clear-shot"); }

bool glassAllowed(const std::vector<std::string>& arguments) {
    if (has(arguments, "--snapshot")) return false;
    return !clearShot(arguments);
}

bool glassAllowed() {
    // The first answer stands for the whole process, so the application object has to exist before
    // the first call.
    static const bool value = glassAllowed(processArguments());
    return value;
}

bool clearShot() {
    static const bool value = clearShot(processArguments());
    return value;
}

double backdropOpacity(bool glassAllowed, bool clearShot) {
    // A clear shot wins over glassAllowed, whatever that says.
    if (clearShot) return 0;
    return glassAllowed ? 0.82 : 1;
}

double cardTintOpacity(bool clearShot) { return clearShot ? 0.42 : 0; }

Edge::Edge(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::NoButton);
}

void Edge::setRadius(double radius) {
    if (radius == radius_) return;
    radius_ = radius;
    update();
    emit radiusChanged();
}

const std::vector<std::pair<double, double>>& Edge::stops() {
    static const std::vector<std::pair<double, double>> s = {{0, 0.28}, {0.38, 0.06}, {0.62, 0.05}, {1, 0.22}};
    return s;
}

void Edge::paint(QPainter* painter) {
    const QRectF box(0, 0, width(), height());
    // The inner outline is inset by 1 on either side, so a box of 2 or less would leave it no
    // area.
    if (box.width() <= 2 || box.height() <= 2) return;
    QPainterPath ring;
    // With the odd-even rule the inner rectangle becomes a hole, and only the band between the
    // outlines is filled.
    ring.setFillRule(Qt::OddEvenFill);
    // Held to half the shorter side: a 100 by 20 box with radius 14 gets 10 outside and 9 inside.
    const double r = std::min(radius_, std::min(box.width(), box.height()) / 2);
    ring.addRoundedRect(box, r, r);
    ring.addRoundedRect(box.adjusted(1, 1, -1, -1), std::max(r - 1, 0.0), std::max(r - 1, 0.0));
    QLinearGradient light(box.topLeft(), box.bottomRight());
    for (const auto& [at, alpha] : stops()) light.setColorAt(at, QColor::fromRgbF(1, 1, 1, float(alpha)));
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(ring, light);
}

}  // namespace Quendle::Glass
