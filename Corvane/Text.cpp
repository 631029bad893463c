#include "Corvane/Text.h"

#include <utf8proc.h>

#include <utility>

namespace Corvane::Text {

std::pair<std::int32_t, std::size_t> codePointAt(std::string_view text, std::size_t pos) {
    utf8proc_int32_t cp = -1;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos),
                              static_cast<utf8proc_ssize_t>(text.size() - pos), &cp);
    if (n <= 0) return {-1, 1};
    return {cp, static_cast<std::size_t>(n)};
}

std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    utf8proc_int32_t previous = -1;
    utf8proc_int32_t state = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        auto [cp, n] = codePointAt(text, pos);
        if (cp < 0 || previous < 0 || utf8proc_grapheme_break_stateful(previous, cp, &state)) ++count;
        if (cp < 0) state = 0;
        previous = cp;
        pos += n;
    }
    return count;
}

std::string lowercased(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        auto [cp, n] = codePointAt(text, pos);
        if (cp < 0) {
            out.push_back(text[pos]);
        } else {
            utf8proc_uint8_t buffer[4];
            auto written = utf8proc_encode_char(utf8proc_tolower(cp), buffer);
            out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(written));
        }
        pos += n;
    }
    return out;
}

}  // namespace Corvane::Text
