/*
 * Describes the machine from text files the Linux kernel and the distribution provide: processor,
 * hardware model, system name and memory size. Each public function joins its paths to the given
 * root, reads the file, picks out a value and, for names, cleans it for display. They share no
 * state and can be called in any order. A missing answer is an empty optional, "Linux" for the
 * system name, or 0 for the memory.
 */
#include <charconv>
#include <string_view>

#include "Corvane/platform/Platform.h"
#include "Corvane/Text.h"
#include "Corvane/platform/linux/Fields.h"
#include "Corvane/platform/linux/Read.h"

namespace Corvane::Platform {

namespace {

using Linux::joinRoot;
using Linux::readFile;
using Linux::trimmed;

// The bytes before the first zero byte, as UTF-8 with each invalid sequence and each control
// character replaced by U+FFFD.
std::string cleanText(std::string_view bytes) { return Text::withoutControls(bytes.substr(0, bytes.find('\0'))); }

// The first non-empty value of `key` in a "key : value" text such as /proc/cpuinfo.
std::optional<std::string_view> colonValue(std::string_view text, std::string_view key) {
    // Only the first colon splits a line, so a value may hold colons itself. The key must match
    // whole: "Model" does not match a "model name" line.
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        auto colon = line.find(':');
        if (colon == std::string_view::npos || trimmed(line.substr(0, colon)) != key) continue;
        auto value = trimmed(line.substr(colon + 1));
        if (!value.empty()) return value;
    }
    return std::nullopt;
}

// A file's text up to its first zero byte, trimmed; nothing when unreadable or empty.
std::optional<std::string> fileText(const std::string& path) {
    auto text = readFile(path, 64 * 1024);
    if (!text) return std::nullopt;
    // Cutting at the zero byte before trimming lets blanks just ahead of it go too.
    auto value = cleanText(trimmed(std::string_view(*text).substr(0, text->find('\0'))));
    if (value.empty()) return std::nullopt;
    return value;
}

// A shell-style value of os-release: double-quoted with backslash escapes, single-quoted, or bare.
std::string unquote(std::string_view value) {
    std::string out;
    char quote = 0;
    if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
        quote = value.front();
        value.remove_prefix(1);
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (quote && c == quote) break;
        // Outside single quotes a backslash makes the next character literal, so \" does not end a
        // double-quoted value. A backslash at the very end is kept.
        if (c == '\\' && quote != '\'' && i + 1 < value.size()) c = value[++i];
        out += c;
    }
    return out;
}

}  // namespace

std::optional<std::string> processorName(const std::string& root) {
    auto text = readFile(joinRoot(root, "/proc/cpuinfo"));
    if (!text) return std::nullopt;
    // The order of keys decides, not the order of lines: "Hardware" is tried only when no "model
    // name" line has a value.
    for (std::string_view key : {"model name", "Hardware", "Model"})
        if (auto value = colonValue(*text, key)) return cleanText(*value);
    return std::nullopt;
}

std::optional<std::string> hardwareModel(const std::string& root) {
    if (auto name = fileText(joinRoot(root, "/sys/class/dmi/id/product_name"))) return name;
    return fileText(joinRoot(root, "/proc/device-tree/model"));
}

std::string operatingSystemName(const std::string& root) {
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        auto text = readFile(joinRoot(root, path), 64 * 1024);
        if (!text) continue;
        std::string_view rest(*text);
        std::string name;
        while (!rest.empty()) {
            auto end = rest.find('\n');
            auto line = trimmed(rest.substr(0, end));
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            // A later assignment replaces an earlier one, as in a shell.
            if (line.starts_with("PRETTY_NAME=")) name = cleanText(unquote(line.substr(12)));
        }
        // The first readable file settles the answer, even without a name in it.
        return name.empty() ? "Linux" : name;
    }
    return "Linux";
}

std::uint64_t installedMemory(const std::string& root) {
    auto text = readFile(joinRoot(root, "/proc/meminfo"));
    if (!text) return 0;
    auto value = colonValue(*text, "MemTotal");
    if (!value) return 0;
    std::uint64_t kib = 0;
    // Parsing stops at the unit: "2048 kB" gives 2048, returned as 2097152 bytes. The bound below
    // keeps the multiplication from overflowing.
    auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), kib);
    if (ec != std::errc() || end == value->data() || kib > UINT64_MAX / 1024) return 0;
    return kib * 1024;
}

}  // namespace Corvane::Platform
