/*
 * Turns paths, tool output and raw counters into the program's own values: a process path into its
 * group, JSON listings into simulators and containers, memory and swap reports into byte counts,
 * and two tick readings into processor shares. The functions share no changing state and run no
 * tool; the caller hands in the text or counters. Text is cut into views by the small helpers at
 * the top, numbers pass through strict readers that take the whole piece or nothing, and amounts
 * with a unit end in toBytes, which refuses what 64 bits cannot hold. Each parser has its own
 * answer to bad input, from skipping one line to giving up the whole result.
 */
#include "Corvane/Parse.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <tuple>
#include <nlohmann/json.hpp>
#include <utility>

#include "Corvane/Activity.h"
#include "Corvane/Text.h"

namespace Corvane::Parse {

namespace {

using json = nlohmann::json;

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Splits at `sep`, leaving out empty pieces. After `maxSplits` pieces the rest of the text (from
// the character after the last separator used) is the final piece; an empty piece left out does
// not count as a split.
std::vector<std::string_view> pieces(std::string_view text, char sep, std::size_t maxSplits = std::string_view::npos) {
    // The pieces are views into `text`, so they are valid only as long as its characters are. With
    // ':' and one split, "a::b:c" gives "a" and ":b:c", while ":a:b" gives "a" and "b", since the
    // empty piece in front uses up no split.
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != sep) continue;
        bool appended = i > start;
        if (appended) out.push_back(text.substr(start, i - start));
        start = i + 1;
        if (appended && out.size() == maxSplits) break;
    }
    // A separator at the very end leaves no empty last piece, so "key:" gives one piece, not two;
    // vmStat relies on this when it asks for exactly two.
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
}

std::string_view trim(std::string_view text, std::string_view chars) {
    auto first = text.find_first_not_of(chars);
    // Text made up only of `chars` has no first character to keep; without this return the npos
    // would go into substr and throw.
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(chars);
    return text.substr(first, last - first + 1);
}

constexpr std::string_view kBlanks = " \t";

// The last path component: trailing slashes ignored, "/" for a path of slashes only.
std::string_view lastComponent(std::string_view path) {
    // The empty path is answered first because the search below would give npos for it too, and it
    // would then be taken for a path of slashes.
    if (path.empty()) return {};
    auto end = path.find_last_not_of('/');
    if (end == std::string_view::npos) return "/";
    // "/a/b//" is cut to "/a/b" here, and what follows its last slash is "b".
    auto trimmed = path.substr(0, end + 1);
    auto slash = trimmed.rfind('/');
    return slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
}

using Text::isDigit;

// The whole text as an unsigned decimal (an optional leading "+"); nothing when it does not fit.
std::optional<std::uint64_t> readUnsigned(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // One "+" at most has been removed, so "++5", "-5", "5 " and a lone "+" all stop here. What is
    // left for from_chars to refuse is a value past 64 bits, such as 18446744073709551616.
    if (text.empty() || !std::all_of(text.begin(), text.end(), isDigit)) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The whole text as a plain decimal number: an optional sign, digits with at most one ".", at
// least one digit. Too large a magnitude reads as infinity.
std::optional<double> readDecimal(std::string_view text) {
    bool negative = false;
    // The sign is taken off by hand because from_chars does not accept a leading "+". A second
    // sign is refused by the loop below, which knows only digits and dots.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::size_t digits = 0, dots = 0;
    // This check also keeps out "inf", "nan" and exponents such as "1e3". "5." and ".5" pass, "."
    // and "1.2.3" do not.
    for (char c : text) {
        if (isDigit(c))
            ++digits;
        else if (c == '.')
            ++dots;
        else
            return std::nullopt;
    }
    if (digits == 0 || dots > 1) return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (ec == std::errc::result_out_of_range) {
        // Out of range either way: huge when the whole part has a non-zero digit, else tiny.
        auto whole = text.substr(0, text.find('.'));
        // from_chars leaves `value` untouched when the number is out of range, so it is set here.
        // A 1 followed by 400 zeros becomes infinity, which toBytes later refuses; "0." followed
        // by 400 zeros and a 1 becomes 0.
        value = whole.find_first_not_of('0') == std::string_view::npos ? 0.0 : HUGE_VAL;
    } else if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return negative ? -value : value;
}

// number × multiplier truncated toward zero; nothing when that is not finite, negative or 2^64 or
// more. A product just below zero truncates to 0, which is held.
std::optional<std::uint64_t> toBytes(double number, double multiplier) {
    double product = std::trunc(number * multiplier);
    // The range is checked before the cast because converting a double outside the target's range
    // is undefined. The bound is 2^64, which a double holds exactly, whereas 2^64 - 1 would be
    // rounded up to it.
    if (!std::isfinite(product) || product < 0 || product >= 18446744073709551616.0) return std::nullopt;
    return static_cast<std::uint64_t>(product);
}

// Byte offset of the first character that is a letter (any Unicode letter category); npos when
// there is none. Bytes that are not UTF-8 are not letters.
std::size_t firstLetter(std::string_view text) {
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        utf8proc_int32_t cp = -1;
        auto n = utf8proc_iterate(bytes + i, static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
        // Stepping one byte past an invalid sequence keeps the loop moving and lets it pick up the
        // next valid character.
        if (n <= 0) {
            ++i;
            continue;
        }
        switch (utf8proc_category(cp)) {
            case UTF8PROC_CATEGORY_LU:
            case UTF8PROC_CATEGORY_LL:
            case UTF8PROC_CATEGORY_LT:
            case UTF8PROC_CATEGORY_LM:
            case UTF8PROC_CATEGORY_LO: return i;
            default: break;
        }
        i += static_cast<std::size_t>(n);
    }
    return std::string_view::npos;
}

std::uint64_t saturatingMultiply(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    // The builtin stores the wrapped product and reports the overflow; the maximum is returned
    // instead, so a huge count never turns into a small one.
    return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

GroupID fixed(std::string key, std::string name, GroupKind kind, std::optional<std::string> bundle = std::nullopt) {
    return GroupID{std::move(key), std::move(name), kind, std::move(bundle)};
}

// The string member `key` of a JSON object, or nothing when missing or not a string.
const std::string* stringMember(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return nullptr;
    // The pointer leads into `object` itself and is valid only while that JSON value lives
    // unchanged.
    return &it->get_ref<const std::string&>();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Process grouping

std::optional<std::string> outermostApp(std::string_view path) {
    // The first match is the outermost bundle:
    // "/Applications/A.app/Contents/B.app/Contents/MacOS/B" gives "/Applications/A.app", so
    // helpers count with the app that holds them. The slash in the pattern keeps ".app" from
    // matching in the middle of a longer name; a path that ends at the bundle is handled by the
    // next test.
    auto at = path.find(".app/");
    if (at != std::string_view::npos) return std::string(path.substr(0, at)) + ".app";
    if (path.ends_with(".app")) return std::string(path);
    return std::nullopt;
}

// The directory markers match whatever the executable is called, and the names match wherever it
// lies. Comparison is exact, upper and lower case included.
std::optional<Agent> agent(std::string_view path) {
    auto name = lastComponent(path);
    if (contains(path, "/Claude/claude-code/") || contains(path, "/.local/share/claude/") ||
        contains(path, "/.claude/local/") || name == "claude")
        return Agent{"claudecode", "Claude Code"};
    if (contains(path, "/codex-cli/") || name == "codex") return Agent{"codex", "Codex"};
    if (name == "gemini") return Agent{"gemini", "Gemini CLI"};
    if (name == "cursor-agent") return Agent{"cursoragent", "Cursor Agent"};
    return std::nullopt;
}

// The first rule that matches decides, so the order is part of the result. Special cases come
// before the general bundle rule, which would otherwise make separate apps of the Simulator,
// Docker or a test browser, and the bundle rule comes before the system prefixes, so an app below
// "/System/" still gets a group of its own.
GroupID group(std::string_view path, bool dockerRunning) {
    const auto name = lastComponent(path);

    if (contains(path, "/CoreSimulator/") || contains(path, "/Simulator.app/") || name == "launchd_sim" ||
        contains(path, "/Developer/Platforms/iPhoneSimulator"))
        return fixed("simulators", "iOS Simulators", GroupKind::simulators);

    if (contains(path, "/Docker.app/") || name.starts_with("com.docker."))
        return fixed("docker", "Docker", GroupKind::docker, outermostApp(path));

    // The name alone does not tell whose virtual machine this is, so `dockerRunning` decides. The
    // test has to precede the system prefixes, which would take in such a process below
    // "/System/".
    if (name == "com.apple.Virtualization.VirtualMachine") {
        if (dockerRunning) return fixed("docker", "Docker", GroupKind::docker);
        return fixed("vm", "Virtual machines", GroupKind::process);
    }

    // Agents are looked for before bundles, so an agent's executable inside some app's bundle is
    // counted as the agent and not as that app.
    if (auto found = agent(path)) return fixed("agent:" + found->key, found->name, GroupKind::agent);

    if (contains(path, "/Ollama.app/") || name == "ollama")
        return fixed("llm:ollama", "Ollama", GroupKind::llm, outermostApp(path));

    if (contains(path, "/LM Studio.app/") || contains(path, "/.lmstudio/"))
        return fixed("llm:lmstudio", "LM Studio", GroupKind::llm, outermostApp(path));

    if (name == "llama-server" || name == "llama-cli") return fixed("llm:llamacpp", "llama.cpp", GroupKind::llm);

    // "Chrome for Testing.app/" has no slash in front so that a bundle name with more words before
    // it matches as well.
    for (std::string_view marker :
         {"/ms-playwright/", "/puppeteer/", "Chrome for Testing.app/", "/chrome-headless-shell"})
        if (contains(path, marker)) return fixed("automation", "Test browsers", GroupKind::automation);

    // "/Applications/Foo.app/Contents/MacOS/Foo" gives the key "/Applications/Foo.app" and the
    // name "Foo". Only the last extension is dropped, so "A.B.app" is named "A.B".
    if (auto bundle = outermostApp(path)) {
        auto file = lastComponent(*bundle);
        auto dot = file.rfind('.');
        // A bundle named just ".app" has no extension to drop.
        std::string appName(dot == 0 || dot == std::string_view::npos ? file : file.substr(0, dot));
        // The bundle path serves as key and as bundle; the key is copied first because the next
        // line moves the bundle away.
        std::string key = *bundle;
        return GroupID{std::move(key), std::move(appName), GroupKind::app, std::move(bundle)};
    }

    // kernel_task is recognised by name, so it needs no path below one of the prefixes.
    bool system = name == "kernel_task";
    for (std::string_view prefix : {"/System/", "/usr/", "/sbin/", "/bin/", "/Library/Apple/"})
        system = system || path.starts_with(prefix);
    if (system) {
        // A system process with a known activity gets that activity's group; the others share the
        // single macOS group.
        if (auto activity = Activity::matching(name))
            return fixed("sys:" + activity->key, activity->name, GroupKind::system);
        return fixed("macos", "macOS", GroupKind::system);
    }

    // The key is built from the file name, not the path, so copies of one program in different
    // directories fall into one group. An empty path gives the key "exe:" and the name "Unknown".
    return fixed("exe:" + std::string(name), name.empty() ? "Unknown" : std::string(name), GroupKind::process);
}

// ---------------------------------------------------------------------------------------------
// Tool output and counters

MemoryStats memory(const VMCounts& pages, std::uint64_t pageSize, std::uint64_t total) {
    // Page counts become bytes here, so 1000 pages of 16384 bytes are 16384000; `total` is already
    // in bytes and is stored as given.
    auto bytes = [pageSize](std::uint64_t count) { return saturatingMultiply(count, pageSize); };
    MemoryStats m;
    m.total = total;
    m.free = bytes(pages.free);
    m.active = bytes(pages.active);
    m.inactive = bytes(pages.inactive);
    m.speculative = bytes(pages.speculative);
    m.wired = bytes(pages.wired);
    m.compressed = bytes(pages.compressorOccupied);
    m.storedInCompressor = bytes(pages.storedInCompressor);
    m.purgeable = bytes(pages.purgeable);
    m.anonymous = bytes(pages.anonymous);
    m.fileBacked = bytes(pages.fileBacked);
    return m;
}

// The last dotted part holds the name and version: "com.apple.CoreSimulator.SimRuntime.iOS-18-2"
// is cut to "iOS-18-2" and becomes "iOS 18.2", the first dash giving a blank and later ones a dot.
// An identifier with nothing between its separators is returned unchanged.
std::string prettyRuntime(std::string_view identifier) {
    auto parts = pieces(identifier, '.');
    if (parts.empty()) return std::string(identifier);
    auto words = pieces(parts.back(), '-');
    if (words.empty()) return std::string(identifier);
    std::string out(words.front());
    for (std::size_t i = 1; i < words.size(); ++i) {
        out += i == 1 ? ' ' : '.';
        out += words[i];
    }
    return out;
}

std::vector<SimDevice> bootedSimulators(std::string_view text) {
    // Parsing without exceptions gives a discarded value for bad text, which is not an object and
    // so ends in the empty list.
    const json root = json::parse(text.begin(), text.end(), nullptr, false);
    if (!root.is_object()) return {};
    auto devices = root.find("devices");
    if (devices == root.end() || !devices->is_object()) return {};

    std::vector<SimDevice> out;
    for (const auto& [identifier, list] : devices->items()) {
        // One entry of an unexpected shape empties the whole result, so a caller never gets part
        // of a list. Name and udid are checked before the state, so this holds for devices that
        // are not booted too.
        if (!list.is_array()) return {};
        for (const auto& device : list) {
            if (!device.is_object()) return {};
            const std::string* name = stringMember(device, "name");
            const std::string* udid = stringMember(device, "udid");
            if (!name || !udid) return {};
            // A device whose state is missing or null counts as booted.
            std::string_view state = "Booted";
            if (auto it = device.find("state"); it != device.end() && !it->is_null()) {
                if (!it->is_string()) return {};
                state = it->get_ref<const std::string&>();
            }
            if (state == "Booted") out.push_back(SimDevice{*name, *udid, prettyRuntime(identifier)});
        }
    }
    // Devices equal in runtime and name keep the order in which they were read.
    std::stable_sort(out.begin(), out.end(), [](const SimDevice& a, const SimDevice& b) {
        return std::tie(a.runtime, a.name) < std::tie(b.runtime, b.name);
    });
    return out;
}

std::optional<std::uint64_t> dockerSize(std::string_view text) {
    struct Unit {
        std::string_view name;
        double multiplier;
    };
    static constexpr std::array<Unit, 10> units{{{"B", 1},
                                                 {"kB", 1e3},
                                                 {"KB", 1e3},
                                                 {"KiB", 1024.0},
                                                 {"MB", 1e6},
                                                 {"MiB", 1048576.0},
                                                 {"GB", 1e9},
                                                 {"GiB", 1073741824.0},
                                                 {"TB", 1e12},
                                                 {"TiB", 1099511627776.0}}};
    text = trim(text, kBlanks);
    // The first letter is where the unit starts: "1.5GiB" splits into "1.5" and "GiB" and gives
    // 1610612736. A blank between the two stays with the number, which readDecimal then refuses.
    auto letter = firstLetter(text);
    if (letter == std::string_view::npos) return std::nullopt;
    auto number = readDecimal(text.substr(0, letter));
    if (!number) return std::nullopt;
    auto unit = text.substr(letter);
    for (const auto& u : units)
        if (u.name == unit) return toBytes(*number, u.multiplier);
    return std::nullopt;
}

std::vector<DockerContainer> dockerStats(std::string_view text) {
    std::vector<DockerContainer> out;
    for (auto line : pieces(text, '\n')) {
        const json row = json::parse(line.begin(), line.end(), nullptr, false);
        // Each line is a document of its own, so one that does not parse or lacks a member costs
        // only that container.
        if (!row.is_object()) continue;
        const std::string* name = stringMember(row, "Name");
        const std::string* usage = stringMember(row, "MemUsage");
        if (!name || !usage) continue;
        auto amounts = pieces(*usage, '/');
        auto used = amounts.empty() ? std::string_view() : amounts.front();
        // For "12.5MiB / 7.6GiB" the used part is "12.5MiB ", whose blank dockerSize trims, giving
        // 13107200. An amount that does not read leaves the container in the list with 0.
        out.push_back(DockerContainer{*name, dockerSize(used).value_or(0)});
    }
    return out;
}

namespace {

// The digits of the first "page size of <digits> bytes" in the text.
std::optional<std::string_view> pageSizeDigits(std::string_view text) {
    constexpr std::string_view lead = "page size of ", tail = " bytes";
    // When no digits or no " bytes" follow, the search goes on from the next character, so an
    // earlier similar phrase does not hide the real one.
    for (auto at = text.find(lead); at != std::string_view::npos; at = text.find(lead, at + 1)) {
        auto start = at + lead.size(), end = start;
        while (end < text.size() && isDigit(text[end])) ++end;
        if (end > start && text.substr(end).starts_with(tail)) return text.substr(start, end - start);
    }
    return std::nullopt;
}

}  // namespace

std::optional<VMStat> vmStat(std::string_view text) {
    std::uint64_t pageSize = 0;
    if (auto digits = pageSizeDigits(text)) pageSize = readUnsigned(*digits).value_or(0);

    std::map<std::string, std::uint64_t, std::less<>> entries;
    for (auto line : pieces(text, '\n')) {
        // Splitting once leaves further colons in the value. A heading such as "Statistics: (page
        // size of 16384 bytes)" also gives two parts, but its value is no number and the line is
        // skipped below.
        auto parts = pieces(line, ':', 1);
        if (parts.size() != 2) continue;
        std::string key;
        for (char c : trim(parts[0], kBlanks))
            if (c != '"') key += c;
        // "Pages free:   1234." yields the key "Pages free" and 1234, once the blanks and then the
        // closing dot are trimmed.
        auto value = readUnsigned(trim(trim(parts[1], kBlanks), "."));
        if (!value) continue;
        entries[std::move(key)] = *value;
    }
    auto entry = [&](std::string_view key) -> std::optional<std::uint64_t> {
        auto it = entries.find(key);
        if (it == entries.end()) return std::nullopt;
        return it->second;
    };

    // A page size that is missing, zero or too large, or a missing count of free pages, makes the
    // report unusable; the other counts fall back to 0.
    if (pageSize == 0 || !entry("Pages free")) return std::nullopt;
    VMCounts c;
    c.free = *entry("Pages free");
    c.active = entry("Pages active").value_or(0);
    c.inactive = entry("Pages inactive").value_or(0);
    c.speculative = entry("Pages speculative").value_or(0);
    c.wired = entry("Pages wired down").value_or(0);
    c.compressorOccupied = entry("Pages occupied by compressor").value_or(0);
    c.storedInCompressor = entry("Pages stored in compressor").value_or(0);
    c.purgeable = entry("Pages purgeable").value_or(0);
    c.anonymous = entry("Anonymous pages").value_or(0);
    c.fileBacked = entry("File-backed pages").value_or(0);
    return VMStat{pageSize, c};
}

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The amount after the first "<key> = <number><unit>" in the text, in bytes.
std::optional<std::uint64_t> swapAmount(std::string_view text, std::string_view key) {
    // An occurrence of the key without "=", a number and a known unit after it is passed over, and
    // the search resumes one character on. The `continue` in the switch below goes on with this
    // loop too.
    for (auto at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
        auto i = at + key.size();
        while (i < text.size() && isSpace(text[i])) ++i;
        if (i >= text.size() || text[i] != '=') continue;
        auto afterEquals = i + 1;
        i = afterEquals;
        while (i < text.size() && isSpace(text[i])) ++i;
        auto numberStart = i;
        while (i < text.size() && (isDigit(text[i]) || text[i] == '.')) ++i;
        if (i == numberStart || i >= text.size()) continue;
        double multiplier = 0;
        switch (text[i]) {
            case 'K': multiplier = 1024.0; break;
            case 'M': multiplier = 1048576.0; break;
            case 'G': multiplier = 1073741824.0; break;
            case 'T': multiplier = 1099511627776.0; break;
            default: continue;
        }
        // The first match decides: its number must read.
        auto amount = trim(text.substr(afterEquals, i + 1 - afterEquals), kBlanks);
        // The last character of `amount` is the unit letter, already turned into the multiplier,
        // so it is cut off: "1024.50M" reads as 1024.5 and gives 1074266112.
        auto number = readDecimal(amount.substr(0, amount.size() - 1));
        if (!number) return std::nullopt;
        return toBytes(*number, multiplier);
    }
    return std::nullopt;
}

}  // namespace

std::optional<SwapStats> swapUsage(std::string_view text) {
    auto total = swapAmount(text, "total");
    auto used = swapAmount(text, "used");
    // Both amounts are required, since one alone does not describe the swap space.
    if (!total || !used) return std::nullopt;
    return SwapStats{*total, *used};
}

// Shares of the time between two readings, with nice time counted as user time. Differences of 20
// user, 5 nice, 25 system and 50 idle add up to 100 and give 0.5 busy, 0.25 user and 0.25 system.
CPUStats cpu(const CPUTicks& from, const CPUTicks& to) {
    double dUser = static_cast<double>(to.user - from.user);
    double dSystem = static_cast<double>(to.system - from.system);
    double dIdle = static_cast<double>(to.idle - from.idle);
    double dNice = static_cast<double>(to.nice - from.nice);
    double userTime = dUser + dNice;
    double busyTime = userTime + dSystem;
    double total = dIdle + busyTime;
    // Two equal readings leave no time to divide by, so the shares are 0 instead of NaN.
    if (!(total > 0)) return CPUStats{0, 0, 0};
    return CPUStats{busyTime / total, userTime / total, dSystem / total};
}

}  // namespace Corvane::Parse
