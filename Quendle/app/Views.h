#pragma once
// Where the views' QML module keeps its files: the app and the developer modes load a view by its
// name, without knowing the views' code.

#include <QString>
#include <QUrl>

namespace Quendle::Views {

// The module "Quendle" lies in the resources on the QML engine's default import path.
inline QUrl url(const QString& view) {
    return QUrl(QStringLiteral("qrc:/qt-project.org/imports/Quendle/qml/") + view + QStringLiteral(".qml"));
}

}  // namespace Quendle::Views
