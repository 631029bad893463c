#pragma once
// Debug text forms printed by the developer modes: a text as a quoted, escaped string literal
// ("Couldn\'t quit \"Mail\"."), the form a value's standard debug description takes.
//
// Header-only: both the Qt-free dump and the app's developer modes use it.

#include <string>
#include <string_view>

namespace Quendle::DebugText {

// `text` between double quotes. Backslash and both quote marks get a backslash; NUL, line feed,
// carriage return and tab their short escapes; other ASCII control characters \u{hh}; every
// other character (printable ASCII and all non-ASCII UTF-8) stands as it is.
inline std::string quoted(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\'': out += "\\'"; break;
            case '"': out += "\\\""; break;
            case '\0': out += "\\0"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (u < 0x20 || u == 0x7f) {
                    out += "\\u{";
                    out += hex[u >> 4];
                    out += hex[u & 15];
                    out += '}';
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace Quendle::DebugText
