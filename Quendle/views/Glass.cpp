#include "Quendle/views/Glass.h"

#include <QCoreApplication>
#include <QQmlEngine>

#include <algorithm>

namespace Quendle::Glass {

namespace {
bool has(const std::vector<std::string>& arguments, const char* flag) {
    return std::find(arguments.begin(), arguments.end(), flag) != arguments.end();
}

std::vector<std::string> processArguments() {
    std::vector<std::string> out;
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
    static const bool value = glassAllowed(processArguments());
    return value;
}

bool clearShot() {
    static const bool value = clearShot(processArguments());
    return value;
}

double backdropOpacity(bool glassAllowed, bool clearShot) {
    if (clearShot) return 0;
    return glassAllowed ? 0.82 : 1;
}

double cardTintOpacity(bool clearShot) { return clearShot ? 0.42 : 0; }

namespace {
// One closed rounded rectangle, clockwise from the top-left corner's end.
QString roundedRect(double x, double y, double w, double h, double r) {
    r = std::clamp(r, 0.0, std::min(w, h) / 2);
    const auto n = [](double v) { return QString::number(v, 'f', 2); };
    QString p;
    p += "M " + n(x + r) + " " + n(y);
    p += " L " + n(x + w - r) + " " + n(y);
    p += " A " + n(r) + " " + n(r) + " 0 0 1 " + n(x + w) + " " + n(y + r);
    p += " L " + n(x + w) + " " + n(y + h - r);
    p += " A " + n(r) + " " + n(r) + " 0 0 1 " + n(x + w - r) + " " + n(y + h);
    p += " L " + n(x + r) + " " + n(y + h);
    p += " A " + n(r) + " " + n(r) + " 0 0 1 " + n(x) + " " + n(y + h - r);
    p += " L " + n(x) + " " + n(y + r);
    p += " A " + n(r) + " " + n(r) + " 0 0 1 " + n(x + r) + " " + n(y);
    p += " Z";
    return p;
}
}  // namespace

QString ringPath(double width, double height, double radius, double inset) {
    if (width <= 0 || height <= 0) return {};
    QString path = roundedRect(0, 0, width, height, radius);
    if (width > 2 * inset && height > 2 * inset)
        path += " " + roundedRect(inset, inset, width - 2 * inset, height - 2 * inset, std::max(radius - inset, 0.0));
    return path;
}

namespace {
void registerTypes() {
    qmlRegisterSingletonType<Bridge>("Quendle", 1, 0, "Glass",
                                     [](QQmlEngine*, QJSEngine*) -> QObject* { return new Bridge; });
}
}  // namespace
Q_COREAPP_STARTUP_FUNCTION(registerTypes)

}  // namespace Quendle::Glass
