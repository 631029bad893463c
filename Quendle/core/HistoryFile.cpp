#include "Quendle/core/HistoryFile.h"

#include <map>
#include <memory>
#include <mutex>

#include "Corvane/platform/Platform.h"

namespace Quendle::HistoryFile {

namespace {

constexpr unsigned kFileMode = 0600;  // the person's own data

// The writer's locks this process holds, by history path; taken on the first write and kept.
struct Writers {
    std::mutex mutex;  // held during a whole write
    std::map<std::string, std::unique_ptr<Corvane::Platform::FileLock>> locks;
};

Writers& writers() {
    static Writers* w = new Writers;  // never destroyed: a writer thread may still run at exit
    return *w;
}

constexpr std::size_t kLongestFile = 64 << 20;  // far beyond a day of points

std::optional<std::string> readText(const std::string& path) {
    return Corvane::Platform::readWholeFile(path, kLongestFile);
}

// A file at `path` that is not a whole history is renamed to damagedPath(path), replacing an
// older one there, so that the write that follows does not destroy what could not be read.
void setAsideIfDamaged(const std::string& path) {
    auto text = readText(path);
    if (!text || text->empty() || Corvane::History::decode(*text)) return;
    Corvane::Platform::renameFile(path, damagedPath(path));
}

}  // namespace

std::string damagedPath(const std::string& path) { return path + ".damaged"; }

std::string url() {
    std::string folder = Corvane::Platform::applicationSupportDirectory() + "/Quendle";
    Corvane::Platform::createFolders(folder, 0700);  // the XDG default for data folders
    return folder + "/history.json";
}

bool save(const Corvane::History& history) { return save(history, url()); }

bool save(const Corvane::History& history, const std::string& path) {
    auto text = history.encode();
    if (!text) return false;
    Writers& w = writers();
    std::lock_guard guard(w.mutex);
    const std::string lockPath = path + ".lock";
    auto& lock = w.locks[path];
    // A lock whose file was deleted (the folder removed, say) no longer keeps anyone out.
    if (lock && !lock->isAt(lockPath)) lock.reset();
    if (!lock) {
        lock = Corvane::Platform::FileLock::tryAcquire(lockPath, kFileMode);
        if (!lock) return false;
        // Writers before this one that died mid-write left their temporary files.
        Corvane::Platform::removeAbandonedTemporaries(path);
        setAsideIfDamaged(path);
    }
    return Corvane::Platform::writeFileAtomically(path, *text, kFileMode);
}

std::optional<Corvane::History> read(const std::string& path) {
    auto text = readText(path);
    if (!text) return std::nullopt;
    return Corvane::History::decode(*text);
}

Corvane::History load(const std::string& path, Corvane::Timestamp now) {
    auto text = readText(path);
    if (!text) return {};
    auto decoded = Corvane::History::decode(*text);
    Corvane::History history = decoded ? std::move(*decoded) : Corvane::History::salvage(*text);
    history.dropAfter(now + kClockStepAllowance);
    return history;
}

}  // namespace Quendle::HistoryFile
