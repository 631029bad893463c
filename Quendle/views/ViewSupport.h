#pragma once
// What the views' C++ shares on its way to QML: the rules' UTF-8 strings as Qt strings, and
// whether this process shows the demo machine (for a view object with no monitor to ask).

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <string_view>

namespace Quendle::ViewSupport {

inline QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

inline bool demoProcess() { return QCoreApplication::arguments().contains(QStringLiteral("--demo")); }

}  // namespace Quendle::ViewSupport
