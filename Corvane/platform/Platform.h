#pragma once
// The platform layer: every operation the framework needs from the operating system.
// Readers take a root directory (default "/") so tests can point them at a recorded tree.
// The Linux implementation lives in linux/; nothing outside this folder reads /proc, /sys
// or calls the system's process, network or file-system interfaces directly.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Corvane/VMCounts.h"

namespace Corvane::Platform {

// ---------------------------------------------------------------------------------------------
// Time

// CLOCK_MONOTONIC in nanoseconds (the timebase is 1/1).
std::uint64_t monotonicNanos();

// Sleeps `seconds` on the boot-time clock, which keeps counting while the machine is suspended;
// a signal that interrupts the sleep does not shorten it.
void sleepContinuously(double seconds);

// ---------------------------------------------------------------------------------------------
// Network interfaces (link-layer byte counters)

// The interface flag that marks an interface as up (IFF_UP).
inline constexpr unsigned kInterfaceUp = 0x1;

// One link-layer entry of the interface-address list that carries interface statistics, with the
// system's 32-bit byte counters (they wrap after 4 GiB).
struct InterfaceEntry {
    std::string name;
    unsigned flags = 0;
    std::uint32_t received = 0;
    std::uint32_t sent = 0;

    bool operator==(const InterfaceEntry&) const = default;
};

// The link-layer entries of the system's interface list; nothing when the query fails.
std::optional<std::vector<InterfaceEntry>> interfaceEntries();

// ---------------------------------------------------------------------------------------------
// Machine description (processor, model, memory, operating system)

// The processor's brand name ("model name" of /proc/cpuinfo, else its "Hardware" or "Model" line);
// nothing when there is none.
std::optional<std::string> processorName(const std::string& root = "/");

// The hardware model (/sys/class/dmi/id/product_name, else /proc/device-tree/model); nothing when
// neither names one.
std::optional<std::string> hardwareModel(const std::string& root = "/");

// The operating system's PRETTY_NAME (/etc/os-release, else /usr/lib/os-release); "Linux" when
// neither gives one.
std::string operatingSystemName(const std::string& root = "/");

// Physical memory in bytes (MemTotal of /proc/meminfo); 0 when unreadable.
std::uint64_t installedMemory(const std::string& root = "/");

// ---------------------------------------------------------------------------------------------
// Host counters: CPU ticks, VM pages, swap, pressure, boot time, thermal state, load, disk

// Cumulative CPU ticks of all processors (first "cpu" line of /proc/stat): system includes irq,
// softirq and steal, idle includes iowait (the highest iowait read so far for `root`, since the
// kernel's iowait can step back). All zero when unreadable.
struct CPULoad {
    std::uint64_t user = 0;
    std::uint64_t system = 0;
    std::uint64_t idle = 0;
    std::uint64_t nice = 0;
};
CPULoad hostCPULoad(const std::string& root = "/");

// Virtual-memory page counts (pages of pageSize()) and the cumulative swap-in page count.
// Fields that cannot be read are zero.
struct VMStatistics : VMCounts {
    std::uint64_t swapins = 0;
};
VMStatistics vmStatistics(const std::string& root = "/");

// Bytes per virtual-memory page.
std::uint64_t pageSize();

// Number of online processors (at least 1).
int activeProcessorCount(const std::string& root = "/");

// Swap space in bytes; nothing when unreadable.
struct SwapUsage {
    std::uint64_t total = 0;
    std::uint64_t used = 0;
};
std::optional<SwapUsage> swapUsage(const std::string& root = "/");

// The memory-pressure level 1 (normal), 2 (warning) or 4 (critical); nothing when unreadable.
std::optional<int> memoryPressureLevel(const std::string& root = "/");

// Wall-clock time of boot; nothing when unreadable.
struct BootTime {
    std::int64_t seconds = 0;
    std::int32_t microseconds = 0;
};
std::optional<BootTime> bootTime(const std::string& root = "/");

// Seconds since boot; nothing when unreadable.
std::optional<double> systemUptime(const std::string& root = "/");

// Thermal state 0 (nominal) to 3 (critical) of the hottest thermal zone; 0 without zones.
int thermalState(const std::string& root = "/");

// Load averages over 1, 5 and 15 minutes; zeros when unreadable.
std::array<double, 3> loadAverages(const std::string& root = "/");

// Capacities of the volume holding `path`, in bytes; nothing when unreadable.
struct VolumeCapacity {
    std::uint64_t available = 0;
    std::uint64_t total = 0;
};
std::optional<VolumeCapacity> volumeCapacity(const std::string& path = "/");

// ---------------------------------------------------------------------------------------------
// Processes: list, usage, path, parent, start time

// Every process id, in the system's order.
std::vector<std::int32_t> listPIDs(const std::string& root = "/");

// A process's usage record; times in nanoseconds (start: since boot). Nothing when its files
// cannot be read or it is a kernel thread. Without `withFootprint` only /proc/PID/stat is read,
// the footprint is 0 and the owner unknown.
struct ProcessUsage {
    std::uint64_t userTime = 0;
    std::uint64_t systemTime = 0;
    std::uint64_t footprint = 0;
    std::uint64_t start = 0;
    // Minor page faults so far (in stat): a page copied on its first write after a fork counts
    // here, also when the footprint stays the same.
    std::uint64_t minorFaults = 0;
    std::int32_t parent = 0;             // 0 when unreadable
    std::optional<std::uint32_t> owner;  // the real user id; nothing when the record does not say
    // The kernel's name of the process (at most 15 bytes): the file name of the program it last
    // executed, unless the process renamed itself since.
    std::string name;
};
std::optional<ProcessUsage> processUsage(std::int32_t pid, const std::string& root = "/", bool withFootprint = true);

// The share of a process's memory that is its own when pages shared with other processes are
// split among them (from /proc/PID/smaps_rollup: Pss_Anon + Pss_Shmem + SwapPss, in bytes): what
// the footprint above counts in full in every process that maps such a page. It walks the
// process's page tables, so it costs far more than the usage record. Nothing when it cannot be
// read (another user's process, a kernel without the split figures).
std::optional<std::uint64_t> proportionalFootprint(std::int32_t pid, const std::string& root = "/");

// The executable path, as UTF-8 with control characters, line separators and bidirectional
// controls replaced. A link that says nothing of the program (a memory file, or a deleted file
// with nothing at its place any more) or that cannot be read gives, only with `ownArguments` (a
// process of the person, who wrote its arguments), argv[0] when that is an absolute path, else
// the program's name: argv[0]'s last component, else the kernel's name of the process. Empty
// otherwise: another user's arguments are never taken for a path.
std::string processPath(std::int32_t pid, const std::string& root = "/", bool ownArguments = true);

// The processes of one root read pass after pass, each as processUsage reads it, at a fraction of
// the cost: on the live system every process's stat file stays open between passes and is read
// again from its start; status, the costly one, is read only where a value only it has can have
// changed: a process seen for the first time, whose virtual or resident size (in stat) changed,
// that has swap, and every few passes, each process in a pass of its own (the first time its
// status is read decides which). A reused process id is told by its start time (on the live
// system its old files also stop answering). At most the soft limit of open files (raised to the hard limit)
// less a reserve of a few hundred is kept open by all readers of the process together; what does
// not fit is opened and closed as it is read. `incremental` false reads every file afresh each
// time. One reader is used from one thread at a time (it may share out its own work).
class ProcessReader {
public:
    explicit ProcessReader(std::string root = "/", bool incremental = true);
    ~ProcessReader();
    ProcessReader(const ProcessReader&) = delete;
    ProcessReader& operator=(const ProcessReader&) = delete;

    std::optional<ProcessUsage> usage(std::int32_t pid, bool withFootprint = true);
    // The same for many processes at once, in their order. With `shared`, a long list is shared
    // out among a few threads: less time, a little more processor time.
    std::vector<std::optional<ProcessUsage>> usages(const std::vector<std::int32_t>& pids, bool withFootprint = true,
                                                    bool shared = false);
    // Ends a pass: the processes not read since the previous end are forgotten, their files closed.
    void endPass();
    // Descriptors this reader keeps open now.
    std::size_t keptDescriptors() const;

private:
    struct Entry;
    std::optional<ProcessUsage> read(std::int32_t pid, Entry& entry, bool withFootprint);
    std::string root_;
    bool incremental_;
    bool keep_;  // files may stay open (the live system)
    std::unordered_map<std::int32_t, Entry*> entries_;
    unsigned pass_ = 0;
    std::atomic<std::size_t> kept_{0};
};

// The parent process id; nothing when it cannot be read.
std::optional<std::int32_t> processParent(std::int32_t pid, const std::string& root = "/");

// Start times below are those of processUsage (nanoseconds since boot): with the id, they tell the
// measured process apart from a later one that took its id.

// Asks process `pid` to end with SIGTERM, the only signal this layer sends to processes that are
// not its own children, and only while it is still the process that started at `start` and runs
// `program` (its path as processPath gives it): the signal goes through a process descriptor
// opened before those checks, so it cannot reach a process that took the id meanwhile. Ids of 1
// or less and an empty `program` are refused. False when the process is gone, another one now or
// runs another program, or the signal was not delivered.
bool terminateProcess(std::int32_t pid, std::uint64_t start, const std::string& program, const std::string& root = "/");

// True while the process that started at `start` runs: it exists with that start time and has not
// exited (one that waits to be reaped counts as gone).
bool processRuns(std::int32_t pid, std::uint64_t start, const std::string& root = "/");

// ---------------------------------------------------------------------------------------------
// Files: existence, executability, allocated size

bool fileExists(const std::string& path);
// A regular file this process may execute.
bool isExecutableFile(const std::string& path);
// Bytes allocated on disk (blocks in use, not the length); nothing when unreadable.
std::optional<std::uint64_t> allocatedSize(const std::string& path);
// The current user's home directory; empty when unknown.
std::string homeDirectory();
// A string value of an application bundle's information list (Contents/Info.plist, XML form), with
// control characters and line separators replaced.
std::optional<std::string> bundleInfoString(const std::string& bundlePath, const std::string& key);

// ---------------------------------------------------------------------------------------------
// Child processes

// This process's environment as NAME=value entries, with `name` set to `value`.
std::vector<std::string> environmentWith(const std::string& name, const std::string& value);

// One child process with standard input and error on the null device and standard output on a
// pipe. Every member is safe to call from any thread; signals are sent only until the child has
// been reaped, so they can never reach a process that reused its id.
class ChildProcess {
public:
    // Starts `path` (not looked up) with `args` and `environment`; nothing when it cannot start.
    static std::shared_ptr<ChildProcess> launch(const std::string& path, const std::vector<std::string>& args,
                                                const std::vector<std::string>& environment);
    ChildProcess(std::int32_t pid, int outputFD) : pid_(pid), outputFD_(outputFD) {}
    // Closes the pipe; a child never waited for is killed and reaped.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    std::int32_t pid() const { return pid_; }
    // Everything written to standard output, until every writer has closed the pipe or, when
    // given, `seconds` have passed; then the pipe is closed. Later calls give the empty string.
    std::string readOutputToEnd(std::optional<double> seconds = std::nullopt);
    // Waits for the child to exit, reaps it and gives its exit code, or the number of the signal
    // that ended it.
    std::int32_t waitForExit();
    // True until the child has exited.
    bool isRunning();
    void sendSignal(int signal);

private:
    const std::int32_t pid_;
    int outputFD_;
    std::mutex mutex_;
    bool reaped_ = false;
    std::int32_t status_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Sensors: temperatures (HID-style list) and the emulated system management controller

// Every temperature sensor as (name, degrees Celsius); the name starts with "CPU " or "GPU " for
// processor and graphics sensors, else with the driver's name. Sleeping devices are not read.
std::vector<std::pair<std::string, double>> temperatureSensors(const std::string& root = "/");

// The system management controller's call interface: one 80-byte parameter record in, the
// 80-byte answer out, or nothing when the call fails.
class SMCController {
public:
    using Record = std::array<std::uint8_t, 80>;
    virtual ~SMCController() = default;
    virtual std::optional<Record> call(const Record& input) = 0;
};

// The controller of this machine, emulated from hwmon; nothing when there is no hwmon device.
std::unique_ptr<SMCController> openSMCController(const std::string& root = "/");

// ---------------------------------------------------------------------------------------------
// Random bytes and identifiers

// `count` bytes from the kernel's secure generator (getrandom); any it could not draw stay 0.
std::vector<std::uint8_t> secureRandomBytes(std::size_t count);

// A new random UUID (version 4) in its 36-character form with upper-case digits,
// for example "3F2504E0-4F89-41D3-9A0C-0305E82C3301".
std::string newUUID();

// The user's Application Support folder, the XDG data home: $XDG_DATA_HOME when it is an
// absolute path, else $HOME/.local/share (the password database's home when HOME is unset).
// Not created here.
std::string applicationSupportDirectory();

// Creates `path` with any missing parent folders. Folders created here get exactly `mode`;
// existing ones keep theirs. True when `path` is a folder afterwards.
bool createFolders(const std::string& path, unsigned mode);

// What keeps a folder from holding this user's private files: it is missing, is not a folder, is
// a symbolic link (to wherever), belongs to another user, or others (group or the rest) may
// change it, or, when it must be `closed`, enter or read it. Nothing (`none`) when it is a real
// folder of this user's own.
enum class FolderFault { none, missing, notAFolder, link, otherOwner, othersCanChange, othersCanEnter };
FolderFault folderFault(const std::string& path, bool closed);

// Creates the folders `names`, each inside the one before, under `base` (which is created with
// its parents when missing, as createFolders does), a new one with exactly `mode`, and checks
// each on the way with folderFault (not `closed`): nothing is made inside a folder that fails.
// The path of the last folder and `none`, or the first that failed and its fault.
struct OwnFolder {
    std::string path;
    FolderFault fault = FolderFault::none;
};
OwnFolder createOwnFolders(const std::string& base, const std::vector<std::string>& names, unsigned mode);

// The whole file (at most `limit` bytes), or nothing when it cannot be read. Only a regular file
// is read, and opening never waits: a named pipe or a device in its place counts as unreadable.
// With `followLinks` false a symbolic link in its place is not followed and counts as unreadable.
std::optional<std::string> readWholeFile(const std::string& path, std::size_t limit = 1 << 20, bool followLinks = true);

// Writes `contents` to `path` whole or not at all: a temporary file in the same folder, with
// permissions `mode`, is moved into place. With `replace` false an existing `path` is kept and
// the write fails. False on any failure; no temporary file is left behind.
bool writeFileAtomically(const std::string& path, std::string_view contents, unsigned mode, bool replace = true);

// Deletes the temporary files that writes of `path` through writeFileAtomically left behind when
// their process died mid-write. Only for a caller that knows no such write is under way (one that
// holds the writers' lock of that file).
void removeAbandonedTemporaries(const std::string& path);

// Deletes one file. False when it could not.
bool removeFile(const std::string& path);

// Gives the file at `from` the name `to`, replacing what was there. False when it could not.
bool renameFile(const std::string& from, const std::string& to);

// The length in bytes of the regular file at `path`; nothing when there is none (a folder, a
// named pipe or a device in its place counts as none) or it cannot be looked at.
std::optional<std::uint64_t> regularFileLength(const std::string& path);

// The regular files directly inside `folder` (symbolic links and everything else left out), each
// with its last modification time in seconds since 1970-01-01 UTC; empty when it cannot be read.
struct FolderFile {
    std::string name;
    double modified = 0;
};
std::vector<FolderFile> regularFiles(const std::string& folder);

// An exclusive advisory lock on a lock file, held until the object is destroyed or the process
// ends (a crash releases it as well). Locks of other processes and other opens in this process
// exclude each other.
class FileLock {
public:
    // Takes the lock of the file at `path` (created with permissions `mode` when missing) without
    // waiting; nothing when someone else holds it or the file cannot be opened.
    static std::unique_ptr<FileLock> tryAcquire(const std::string& path, unsigned mode);
    explicit FileLock(int fd) : fd_(fd) {}
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Whether `path` still names the locked file: false once it was deleted or replaced, when a
    // new file at that path could be locked by someone else.
    bool isAt(const std::string& path) const;

private:
    const int fd_;
};

// This process's id.
int processID();

// Hands the heap's free pages back to the system, so that memory freed by a large structure
// torn down stops counting as this process's resident memory.
void returnFreedMemory();

// This process's arguments, argument 0 included (from /proc/self/cmdline); empty when unreadable.
std::vector<std::string> processArguments();

// This executable's own path (the target of /proc/self/exe), or nothing.
std::optional<std::string> executablePath();

// Starts the program at `path` with `arguments` (argument 0 excluded), fully detached from this
// process: its own session, standard input and output on /dev/null, no descriptor inherited and
// no zombie left behind. Does not wait for it. False when it could not be started.
bool startDetached(const std::string& path, const std::vector<std::string>& arguments);

// ---------------------------------------------------------------------------------------------
// Desktop applications: the person's running apps, asking one to quit, opening the desktop's tools

// The applications folders in lookup order: $XDG_DATA_HOME/applications (default
// ~/.local/share/applications), then the applications folder of each entry of $XDG_DATA_DIRS
// (default /usr/local/share:/usr/share). Relative entries are left out.
std::vector<std::string> applicationFolders();

// The person's languages for localised desktop-entry keys, most specific first, from the first of
// LC_ALL, LC_MESSAGES and LANG that is set: "de_AT.UTF-8@euro" gives de_AT@euro, de_AT, de@euro,
// de. Empty for C, POSIX or nothing set.
std::vector<std::string> personLanguages();

// This process's real user id.
std::uint32_t userID();

// One installed desktop application: an entry of an applications folder that is shown
// (Type=Application, neither NoDisplay=true nor Hidden=true).
struct DesktopApp {
    std::string entryPath;      // the desktop entry's file path
    std::string id;             // the desktop entry id: the path below its folder, "/" as "-", no ".desktop"
    std::string name;           // Name= in the person's language
    std::string program;        // the program Exec= starts, resolved through symbolic links; empty when not found
    std::string installFolder;  // the program's folder; empty when that folder is shared by many programs
};

// The index of the installed desktop applications, read from `folders` (system paths, read below
// `root`). The first entry of an id wins, also when that entry is hidden. Not thread-safe.
class DesktopApps {
public:
    DesktopApps(std::vector<std::string> folders, std::string root = "/",
                std::vector<std::string> languages = personLanguages());
    // Reads the folders again when one of them (or one of their subfolders) was created, removed
    // or changed, or one of their entries was edited, since the last read, told by the folders' and
    // the entry files' modification times, sizes and inodes. True when it read them again.
    bool refresh();
    // The app a process with executable `path` belongs to: the app whose program it is, else the
    // app whose install folder holds it (the deepest such folder); nullptr for none. When several
    // entries share a program or folder, the one that starts it without arguments wins, else the
    // first. An entry whose program runs another one named in its arguments (a shell, an
    // interpreter, flatpak, snap...) claims no process.
    const DesktopApp* owner(std::string_view path) const;
    const std::vector<DesktopApp>& apps() const { return apps_; }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using Index = std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>>;
    void build();

    std::vector<std::string> folders_;
    std::string root_;
    std::vector<std::string> languages_;
    std::vector<DesktopApp> apps_;
    Index byProgram_, byFolder_;
    // What tells that a folder or an entry file changed; nothing when it could not be read.
    struct Stamp {
        std::uint32_t kind;  // the file type bits of the mode
        std::uint64_t inode;
        std::int64_t size, seconds, nanoseconds;  // the modification time
        bool operator==(const Stamp&) const = default;
    };
    static std::optional<Stamp> stamp(const std::string& path);
    std::vector<std::pair<std::string, std::optional<Stamp>>> watched_;  // the folders and entry files read
};

// One running desktop application of the person: the installed desktop entry it was started from
// and its main process (the app's process whose parent is not a process of the same app).
struct RunningApplication {
    std::string bundlePath;        // the desktop entry's file path (the app group's key)
    std::string bundleIdentifier;  // the desktop entry id (DesktopApp::id)
    std::string name;              // the entry's display name
    std::int32_t pid = 0;          // the main process
    std::uint64_t start = 0;       // that process's start time (nanoseconds since boot)
    std::string program;           // that process's executable path when it was listed

    bool operator==(const RunningApplication&) const = default;
};

// The running desktop applications of this user, one per desktop entry, in process-id order.
std::vector<RunningApplication> runningApplications(const std::string& root = "/");
// The same from a given index, for the processes of `user` read below `root`.
std::vector<RunningApplication> runningApplications(const DesktopApps& apps, std::uint32_t user,
                                                    const std::string& root = "/");

// One process as a pass over all processes has read it: what the running applications are made of.
struct ListedProcess {
    std::int32_t pid = 0;
    std::int32_t parent = 0;
    std::uint64_t start = 0;
    std::optional<std::uint32_t> owner;
    const DesktopApp* app = nullptr;  // the app its executable belongs to (DesktopApps::owner)
    std::string program;              // its executable path
};
// The running desktop applications of `user` among processes already read, in any order.
std::vector<RunningApplication> runningApplications(const std::vector<ListedProcess>& processes, std::uint32_t user);

// Asks the app to quit: SIGTERM to its main process, only while that process is still the one
// listed (same start time and program). False when the request could not be delivered.
bool terminateApplication(const RunningApplication& app, const std::string& root = "/");

// True when the app's main process has exited (also before it is reaped) or is another process now.
bool isTerminated(const RunningApplication& app, const std::string& root = "/");

// The icon named by a desktop entry's Icon= line (a theme icon name or an absolute file path);
// nothing when the entry has none or cannot be read.
std::optional<std::string> desktopEntryIcon(const std::string& entryPath);

// Where icons are looked up, in order: the folders that hold icon themes ($HOME/.icons,
// $XDG_DATA_HOME/icons, then the icons folder of each $XDG_DATA_DIRS entry) and the folders of
// plain icon files (/usr/share/pixmaps).
struct IconFolders {
    std::vector<std::string> themes;
    std::vector<std::string> plain;
};
IconFolders iconFolders();

// The file of the theme icon `name` for `size` pixels, found as the freedesktop icon theme
// specification finds it: in `theme`, then in the themes it inherits, then in hicolor, a file of
// a folder made for that size, else the one closest to it; last a plain file of the plain folders.
// Only regular files count (a named pipe or a device in a file's place is passed over, never
// opened), and the themes' index files are read as readWholeFile reads them. Nothing when no file
// is found, or when `name` is not a plain file name (empty, or holding a "/").
std::optional<std::string> themeIconFile(const std::string& name, int size, const std::string& theme,
                                         const IconFolders& folders = iconFolders());

// The places a fix opens.
enum class OpenTarget { storageSettings, activityMonitor, dockerDesktop };

// Starts the desktop's tool for `target`, found on the fixed search path, detached. For the
// activity monitor that is a graphical system monitor, else a terminal (the system's own, then
// the common ones) running `top`. False when no such tool is installed or it could not be started.
bool open(OpenTarget target);
// The same with another search path (folders separated by colons).
bool open(OpenTarget target, const std::string& searchPath);

// Starts the program of the desktop entry at `entryPath` (its Exec= command without field codes;
// a bare program name is found on the fixed search path), detached. False when the file is not a
// desktop entry with a command, the program is not there, or it could not be started.
bool openApplication(const std::string& entryPath);

// ---------------------------------------------------------------------------------------------
// The running app's local socket: one app per user, and the fix URLs handed to it

// Where the running app listens: "quendle-" and the user's name in $XDG_RUNTIME_DIR when that is
// this user's own folder closed to others; else in the system's runtime folder of this user,
// /run/user/UID, under the same rule, so that a start without the variable finds the app of the
// session that has it; else in /tmp/quendle-UID, created 0700 and used only when it is this
// user's own real folder closed to others; else (another user made that folder first, or opened
// it) in the folder "Quendle/run" of the Application Support folder, under the same rule.
// Nothing when none can be had or the path is too long for a local socket.
std::optional<std::string> appSocketPath();

// The listening end of a local socket at `path`, readable and writable by this user only (a file
// left at the path is replaced): a non-blocking descriptor, or -1 when it cannot listen there.
int listenOnLocalSocket(const std::string& path);

// One connection taken from a listening local socket, without waiting.
struct LocalConnection {
    enum class Result {
        connection,  // `fd` is the connection (non-blocking)
        none,        // nobody is waiting
        later,       // the process or the system is out of descriptors or memory: try again later
        broken,      // the listening socket no longer works: listen anew
    };
    Result result = Result::none;
    int fd = -1;
};
LocalConnection acceptLocalConnection(int listenFD);

// Closes a descriptor the layer handed out.
void closeDescriptor(int fd);

// Takes an exclusive lock on the file at `path` (created 0600 when missing) and holds it until
// the process ends; false when another open file holds it (or the file cannot be opened).
bool holdExclusiveLock(const std::string& path);

// Connects to the local socket at `path`, sends `line` and a line feed, and waits up to `seconds`
// for the connection and as long again until the listener has read it and closed the connection.
// Nothing is sent to a listener that runs as another user. False when nobody listens there or the
// line was not taken.
bool sendToLocalSocket(const std::string& path, std::string_view line, double seconds);

// Whether the process at the other end of a connected local socket runs as this user.
bool peerIsSameUser(int socketFD);

}  // namespace Corvane::Platform
