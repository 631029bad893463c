#include "Quendle/app/UserDefaults.h"

#include <QFileInfo>

#include "Corvane/platform/Platform.h"

namespace Quendle::UserDefaults {

namespace {
const QString kName = QStringLiteral("Quendle");  // the organisation's and the application's
}  // namespace

QString filePath() {
    // The organisation's own settings lie beside the folder of its applications' settings; opening
    // them reads nothing of the application's file.
    const QSettings organisation(QSettings::UserScope, kName);
    return QFileInfo(organisation.fileName()).absolutePath() + "/" + kName + "/" + kName + ".conf";
}

QSettings open() {
    const std::string path = filePath().toStdString();
    const auto length = Corvane::Platform::regularFileLength(path);
    if (length && *length > kLargestFile) Corvane::Platform::renameFile(path, path + ".oversized");
    return QSettings(kName, kName);
}

}  // namespace Quendle::UserDefaults
