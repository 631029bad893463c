/*
 * Splits a URL into scheme, host and query, and reads the query's items and UUIDs. parseURL first
 * refuses text that holds a character or escape a URL cannot, so the steps after it split
 * well-formed text. isFixURL and queryItems each parse the URL afresh, and nothing is kept between
 * calls. The query stays percent-encoded until queryItems has split it, so an encoded "&" or "="
 * remains part of its value.
 */
#include "Quendle/core/agent/FixURL.h"

#include "Corvane/Text.h"

namespace Quendle::AgentRequests {

using Corvane::Text::hexValue;
using Corvane::Text::isDigit;
using Corvane::Text::isLetter;

namespace {

// The characters a URL may hold as written: unreserved, reserved and percent escapes.
bool isWellFormed(std::string_view url) {
    for (std::size_t i = 0; i < url.size(); ++i) {
        const char c = url[i];
        if (c == '%') {
            // Two hexadecimal digits must follow: with "%4" at the end of the text, i + 2 reaches
            // the size and the URL is refused.
            if (i + 2 >= url.size() || hexValue(url[i + 1]) < 0 || hexValue(url[i + 2]) < 0) return false;
            i += 2;
            continue;
        }
        if (isLetter(c) || isDigit(c)) continue;
        if (std::string_view("-._~:/?#[]@!$&'()*+,;=").find(c) == std::string_view::npos) return false;
    }
    return true;
}

// Percent escapes decoded; nothing when the result is not UTF-8 text.
std::optional<std::string> decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    // Checked on the whole result, because one character may need several escapes, as "%C3%A9"
    // does.
    if (!Corvane::Text::isValidUTF8(out)) return std::nullopt;
    return out;
}

}  // namespace

std::optional<URLParts> parseURL(std::string_view url) {
    if (!isWellFormed(url)) return std::nullopt;
    URLParts parts;
    std::string_view rest = url;
    if (!rest.empty() && isLetter(rest.front())) {
        std::size_t i = 1;
        while (i < rest.size() &&
               (isLetter(rest[i]) || isDigit(rest[i]) || rest[i] == '+' || rest[i] == '-' || rest[i] == '.'))
            ++i;
        if (i < rest.size() && rest[i] == ':') {
            parts.scheme = std::string(rest.substr(0, i));
            rest.remove_prefix(i + 1);
        }
    }
    if (auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
    if (rest.substr(0, 2) == "//") {
        // In "//fix?id=1" the "?" is at 5, so the host takes 5 - 2 = 3 characters. With no
        // delimiter, npos - 2 still reaches past the end and substr stops there.
        std::string_view authority = rest.substr(2, rest.find_first_of("/?", 2) - 2);
        if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
        if (!authority.empty() && authority.front() == '[') {
            // Colons inside the brackets are not taken for a port's. Without a "]", npos + 1 wraps
            // to 0 and the host is empty.
            authority = authority.substr(0, authority.find(']') + 1);
        } else if (auto colon = authority.find(':'); colon != std::string_view::npos) {
            authority = authority.substr(0, colon);
        }
        auto host = decode(authority);
        if (!host) return std::nullopt;
        parts.host = *host;
    }
    if (auto question = rest.find('?'); question != std::string_view::npos)
        parts.query = std::string(rest.substr(question + 1));
    return parts;
}

bool isFixURL(std::string_view url) {
    auto parts = parseURL(url);
    return parts && parts->scheme == "quendle" && parts->host == "fix";
}

std::map<std::string, std::string> queryItems(std::string_view url) {
    std::map<std::string, std::string> items;
    auto parts = parseURL(url);
    if (!parts || !parts->query) return items;
    std::string_view query = *parts->query;
    if (query.empty()) return items;
    for (;;) {
        const std::size_t amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        // The first "=" splits, so "k=a=b" gives k the value "a=b".
        const std::size_t equals = item.find('=');
        auto name = decode(item.substr(0, equals));
        auto value =
            equals == std::string_view::npos ? std::optional<std::string>("") : decode(item.substr(equals + 1));
        // A name that does not decode drops its item; a value that does not decode becomes the
        // empty string.
        if (name) items.emplace(*name, value.value_or(""));  // emplace keeps the first of repeated names
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return items;
}

bool isUUID(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text[i] != '-' : hexValue(text[i]) < 0) return false;
    }
    return true;
}

// Checks nothing itself: characters other than a to f pass through unchanged, so isUUID has to be
// asked first.
std::string uuidKey(std::string_view uuid) {
    std::string key(uuid);
    for (char& c : key)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return key;
}

}  // namespace Quendle::AgentRequests
