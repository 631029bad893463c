#pragma once
// The app's user defaults: the settings of organisation and application "Quendle" (QSettings).

#include <QSettings>

#include <cstdint>

namespace Quendle::UserDefaults {

// The largest settings file that is read: far beyond what the app writes there (a few short keys).
inline constexpr std::uint64_t kLargestFile = 1 << 20;

// Where the settings file lies (QSettings' place for them, which QSettings::setPath moves).
QString filePath();

// Opens the settings. A settings file larger than kLargestFile, which would take seconds and
// hundreds of megabytes to read, is first set aside: renamed to its name + ".oversized",
// replacing an older one there; the defaults stand in for its values.
QSettings open();

}  // namespace Quendle::UserDefaults
