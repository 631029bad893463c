/*
 * Registers Style as a singleton of the QML module "Quendle" 1.0; the factory's new object belongs
 * to the QML engine.
 */
#include "Quendle/views/Style.h"
#include "Quendle/app/QmlTypes.h"

#include <QCoreApplication>
#include <QQmlEngine>

namespace Quendle {
namespace {
void registerTypes() {
    qmlRegisterSingletonType<Style>("Quendle", 1, 0, "Style",
                                    [](QQmlEngine*, QJSEngine*) -> QObject* { return new Style; });
}
}  // namespace
QUENDLE_QML_TYPES(registerTypes)
}  // namespace Quendle
