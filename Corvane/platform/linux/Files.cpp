// File metadata: existence, executability, allocated size; the home folder; bundle information.

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utf8proc.h>

#include <cstdlib>

#include "Corvane/platform/Platform.h"
#include "Corvane/Text.h"
#include "Corvane/platform/linux/Read.h"

namespace Corvane::Platform {

bool fileExists(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links: a link whose target is missing does not exist here, while a
    // directory does.
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    // The regular file test is needed because directories carry execute permission too, meaning
    // search. access checks the rights of the real user, not the effective one.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::uint64_t> allocatedSize(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || st.st_blocks < 0) return std::nullopt;
    // Linux counts st_blocks in units of 512 bytes whatever the block size of the file system: 8
    // blocks are 4096 bytes. A sparse file can thus give less than its length.
    return static_cast<std::uint64_t>(st.st_blocks) * 512u;
}

std::string homeDirectory() {
    // A HOME that is set but empty counts as unset and leads to the user database.
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    // getpwuid_r also returns 0 when the user has no entry, leaving `found` null. The strings it
    // finds lie in `buffer`, so the path must be copied into the returned string before the buffer
    // goes out of scope.
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

namespace {

// Decodes in a single pass and never looks at its own output again, so "&amp;lt;" becomes the text
// "&lt;" and not "<".
std::string unescapeXML(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '&') {
            out.push_back(text[i++]);
            continue;
        }
        auto end = text.find(';', i);
        if (end == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        std::string_view entity = text.substr(i + 1, end - i - 1);
        if (entity == "amp")
            out += '&';
        else if (entity == "lt")
            out += '<';
        else if (entity == "gt")
            out += '>';
        else if (entity == "quot")
            out += '"';
        else if (entity == "apos")
            out += '\'';
        else if (entity.size() > 1 && entity[0] == '#') {
            bool hex = entity[1] == 'x' || entity[1] == 'X';
            unsigned long code = std::strtoul(std::string(entity.substr(hex ? 2 : 1)).c_str(), nullptr, hex ? 16 : 10);
            // Zero, surrogates and values beyond Unicode have no valid encoding here and become
            // U+FFFD. strtoul gives 0 when it finds no digits, so such an entity ends up there
            // too.
            if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
            utf8proc_uint8_t encoded[4];
            auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(code), encoded);
            out.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(n));
        } else {
            // An unknown entity stays as written, with its ampersand and semicolon.
            out.append(text.substr(i, end - i + 1));
        }
        i = end + 1;
    }
    return out;
}

}  // namespace

std::optional<std::string> bundleInfoString(const std::string& bundlePath, const std::string& key) {
    auto plist = Linux::readRegularFile(bundlePath + "/Contents/Info.plist", 1 << 20);
    if (!plist) return std::nullopt;
    std::string_view text = *plist;
    const std::string tag = "<key>" + key + "</key>";
    auto at = text.find(tag);
    // The search is textual and takes the first occurrence of the key element, wherever it is
    // nested.
    if (at == std::string_view::npos) return std::nullopt;
    text.remove_prefix(at + tag.size());
    while (!text.empty() &&
           (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r'))
        text.remove_prefix(1);
    // An empty string element gives an empty string, distinct from the nullopt for a missing key
    // or a value of another type.
    if (text.substr(0, 9) == "<string/>") return std::string();
    if (text.substr(0, 8) != "<string>") return std::nullopt;
    text.remove_prefix(8);
    auto end = text.find("</string>");
    if (end == std::string_view::npos) return std::nullopt;
    // Controls are handled after unescaping, so that characters written as numeric entities, such
    // as "&#7;", pass through withoutControls as well.
    return Text::withoutControls(unescapeXML(text.substr(0, end)));
}

}  // namespace Corvane::Platform
