/*
 * Maps the executable name of a background process to a fixed entry that explains it in everyday
 * words. matching walks two private tables, exact names first and then prefixes, and both lead by
 * key to an entry of all(). The keys are the only link between the tables, so a key changed in one
 * has to be changed in the others. Each table is built once, on first use, even when threads race
 * for it, and is read-only afterwards. browsers is a separate list that the two lookups do not
 * consult.
 */
#include "Corvane/Activity.h"

#include <utility>

namespace Corvane {

// The tables are never destroyed: a worker may still be reading them while exit() runs.

namespace {

// Executable names that stand for one activity; key repeats the key of an Activity, and names are
// compared whole.
struct Patterns {
    std::string key;
    std::vector<std::string> names;
};

const std::vector<Patterns>& patterns() {
    static const auto& table = *new const std::vector<Patterns>{
        {"spotlight", {"mds", "mds_stores", "mdworker", "mdworker_shared", "mdsync", "corespotlightd", "Spotlight"}},
        {"timemachine", {"backupd", "backupd-helper"}},
        {"photos", {"photoanalysisd", "photolibraryd", "mediaanalysisd", "cloudphotod"}},
        {"icloud", {"bird", "cloudd", "fileproviderd", "CloudDocsDaemon"}},
        {"update", {"softwareupdated", "SoftwareUpdateNotificationManager", "osinstallersetupd", "UpdateBrainService"}},
        {"windowserver", {"WindowServer"}},
        {"kernel", {"kernel_task"}},
    };
    return table;
}

// For executables whose names vary after a fixed beginning. The xprotect entry has no exact names,
// so matching finds it through this table alone.
const std::vector<std::pair<std::string, std::string>>& prefixPatterns() {
    static const auto& table = *new const std::vector<std::pair<std::string, std::string>>{
        {"xprotect", "XProtect"},
        {"update", "com.apple.MobileSoftwareUpdate"},
    };
    return table;
}

}  // namespace

const std::vector<Activity>& Activity::all() {
    // The strings follow the field order key, name, busyTitle, detail, headline. Two swapped texts
    // would still compile, because the fields share one type.
    static const auto& table = *new const std::vector<Activity>{
        {"spotlight", "Spotlight", "Spotlight is indexing",
         "It is cataloguing your files so search works. It calms down once it catches up, usually within the hour.",
         "Spotlight is indexing your files."},
        {"timemachine", "Time Machine", "Time Machine is backing up",
         "Backups slow things down for a while and finish on their own. You can skip this one from the Time Machine menu.",
         "Time Machine is backing up."},
        {"photos", "Photos analysis", "Photos is analyzing your library",
         "It looks for faces, objects and text in your photos, mostly while you are away. It finishes on its own.",
         "Photos is analyzing your library."},
        {"icloud", "iCloud sync", "iCloud is syncing",
         "Files or photos are uploading or downloading. It settles once everything is in sync.", "iCloud is syncing."},
        {"update", "macOS updates", "macOS is preparing an update",
         "An update is downloading or being prepared. Installing it when it suits you ends the work.",
         "macOS is preparing an update."},
        {"windowserver", "WindowServer", "The screen is working hard",
         "WindowServer draws everything you see. Lots of windows, big displays or moving effects keep it busy. Closing "
         "windows you don't need helps.",
         "Drawing the screen is doing the most work."},
        {"kernel", "kernel_task", "Your Mac is cooling itself",
         "When your Mac gets hot, macOS holds back the processor on purpose so it can cool down. Give it some air and "
         "close heavy apps.",
         "Your Mac is holding back to cool down."},
        {"xprotect", "XProtect", "macOS is checking for malware",
         "XProtect scans apps and files in the background. It finishes on its own.", "macOS is checking for malware."},
    };
    return table;
}

// The comparison is case-sensitive. "mds_stores" matches because it is listed itself, not because
// it begins with "mds"; "XProtectService" fails the exact pass, begins with "XProtect" and so
// gives the xprotect entry. An empty or unknown name gives nothing.
std::optional<Activity> Activity::matching(std::string_view executable) {
    for (const auto& activity : all())
        for (const auto& p : patterns())
            if (p.key == activity.key)
                for (const auto& name : p.names)
                    if (name == executable) return activity;
    for (const auto& [key, prefix] : prefixPatterns())
        if (executable.starts_with(prefix)) return with(key);
    return std::nullopt;
}

std::optional<Activity> Activity::with(std::string_view key) {
    for (const auto& activity : all())
        if (activity.key == key) return activity;
    return std::nullopt;
}

const std::set<std::string, std::less<>>& Activity::browsers() {
    // std::less<> allows a lookup by string_view without building a string. A lookup needs the
    // full name, so "Google Chrome Canary" has to stand beside "Google Chrome".
    static const auto& names = *new const std::set<std::string, std::less<>>{
        "Google Chrome", "Safari",  "Arc", "Microsoft Edge",       "Firefox",  "Brave Browser",
        "Opera",         "Vivaldi", "Dia", "Google Chrome Canary", "Chromium", "Zen"};
    return names;
}

}  // namespace Corvane
