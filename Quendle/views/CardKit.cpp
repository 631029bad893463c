#include "Quendle/views/CardKit.h"
#include "Quendle/app/QmlTypes.h"

#include <QCoreApplication>
#include <QQmlEngine>

#include <QFile>

#include <regex>

#include "Quendle/views/Visual.h"

namespace Quendle::CardKit {

std::string keepingUnits(const std::string& text) {
    // ECMAScript \d is the ASCII digits only, as the rule wants.
    static const std::regex unit(R"((\d) (GB|MB|TB|days|cores))");
    return std::regex_replace(text, unit, "$1\xC2\xA0$2");
}

QString Bridge::keepingUnits(const QString& text) const {
    return QString::fromStdString(CardKit::keepingUnits(text.toStdString()));
}

QString Bridge::symbolFor(const QString& title) const {
    const auto symbol = Symbols::for_(title.toStdString());
    return symbol ? QString::fromStdString(*symbol) : QString();
}

bool Bridge::hasView(const QString& name) const {
    return !name.isEmpty() && QFile::exists(":/views/qml/" + name + ".qml");
}

namespace {
void registerTypes() {
    qmlRegisterSingletonType<Bridge>("Quendle", 1, 0, "CardKit",
                                     [](QQmlEngine*, QJSEngine*) -> QObject* { return new Bridge; });
}
}  // namespace
QUENDLE_QML_TYPES(registerTypes)

}  // namespace Quendle::CardKit
