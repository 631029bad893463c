#include "Corvane/Json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace Corvane::Json {
namespace {

enum class Form { pretty, compact };

struct CannotWrite {};

void appendReplacement(std::string& out) { out += "\xEF\xBF\xBD"; }

// Appends s as the body of a JSON string, repairing invalid UTF-8.
void appendString(std::string& out, std::string_view s, Form form) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c == '/' && form == Form::pretty) {
                out += "\\/";
            } else if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else {
                out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        // The length of the sequence and the range its second byte must be in.
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;       // no overlong forms
            if (c == 0xED) high = 0x9F;      // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;       // no overlong forms
            if (c == 0xF4) high = 0x8F;      // nothing above U+10FFFF
        } else {
            appendReplacement(out);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool valid = true;
        for (; j < i + length; ++j) {
            if (j >= n) {
                valid = false;
                break;
            }
            auto b = static_cast<unsigned char>(s[j]);
            bool fits = j == i + 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
            if (!fits) {
                valid = false;
                break;
            }
        }
        if (valid) {
            out.append(s.data() + i, length);
        } else {
            appendReplacement(out);  // the maximal invalid subpart s[i, j)
        }
        i = j;
    }
    out += '"';
}

void appendDouble(std::string& out, double value) {
    if (!std::isfinite(value)) throw CannotWrite{};
    if (value == 0) {
        out += '0';
        return;
    }
    // Shortest round-trip digits, laid out with or without an exponent.
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (ec != std::errc{}) throw CannotWrite{};
    std::string_view text(buffer, end - buffer);
    if (text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    auto e = text.find('e');
    std::string digits;
    for (char ch : text.substr(0, e))
        if (ch != '.') digits += ch;
    int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    const int k = static_cast<int>(digits.size());
    const int point = exponent + 1;  // digits before the decimal point
    if (k <= point && point <= 21) {
        out += digits;
        out.append(point - k, '0');
    } else if (0 < point && point <= 21) {
        out.append(digits, 0, point);
        out += '.';
        out.append(digits, point);
    } else if (-6 < point && point <= 0) {
        out += "0.";
        out.append(-point, '0');
        out += digits;
    } else {
        out += digits[0];
        if (k > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += exponent < 0 ? "e-" : "e+";
        out += std::to_string(std::abs(exponent));
    }
}

template <class Value>
class Writer {
public:
    explicit Writer(Form form) : form_(form) {}

    void write(const Value& v, int depth) {
        using T = nlohmann::detail::value_t;
        switch (v.type()) {
            case T::null: out_ += "null"; return;
            case T::boolean: out_ += v.template get<bool>() ? "true" : "false"; return;
            case T::number_integer: out_ += std::to_string(v.template get<std::int64_t>()); return;
            case T::number_unsigned: out_ += std::to_string(v.template get<std::uint64_t>()); return;
            case T::number_float: appendDouble(out_, v.template get<double>()); return;
            case T::string: appendString(out_, v.template get_ref<const std::string&>(), form_); return;
            case T::array: writeArray(v, depth); return;
            case T::object: writeObject(v, depth); return;
            default: throw CannotWrite{};
        }
    }

    std::string take() { return std::move(out_); }

private:
    void lineBreak(int depth) {
        out_ += '\n';
        out_.append(static_cast<std::size_t>(depth) * 2, ' ');
    }

    void writeArray(const Value& v, int depth) {
        if (v.empty()) {
            out_ += "[]";
            return;
        }
        out_ += '[';
        bool first = true;
        for (const auto& element : v) {
            if (!first) out_ += ',';
            first = false;
            if (form_ == Form::pretty) lineBreak(depth + 1);
            write(element, depth + 1);
        }
        if (form_ == Form::pretty) lineBreak(depth);
        out_ += ']';
    }

    void writeObject(const Value& v, int depth) {
        if (v.empty()) {
            out_ += "{}";
            return;
        }
        std::vector<typename Value::const_iterator> members;
        members.reserve(v.size());
        for (auto it = v.cbegin(); it != v.cend(); ++it) members.push_back(it);
        if (form_ == Form::pretty)
            std::stable_sort(members.begin(), members.end(),
                             [](const auto& a, const auto& b) { return a.key() < b.key(); });
        out_ += '{';
        bool first = true;
        for (const auto& it : members) {
            if (!first) out_ += ',';
            first = false;
            if (form_ == Form::pretty) lineBreak(depth + 1);
            appendString(out_, it.key(), form_);
            out_ += form_ == Form::pretty ? " : " : ":";
            write(it.value(), depth + 1);
        }
        if (form_ == Form::pretty) lineBreak(depth);
        out_ += '}';
    }

    Form form_;
    std::string out_;
};

template <class Value>
std::optional<std::string> render(const Value& value, Form form) {
    try {
        Writer<Value> writer(form);
        writer.write(value, 0);
        return writer.take();
    } catch (const CannotWrite&) {
        return std::nullopt;
    }
}

}  // namespace

std::string pretty(const nlohmann::json& value) { return render(value, Form::pretty).value_or("{}"); }

std::string compact(const nlohmann::json& value) { return render(value, Form::compact).value_or("{}"); }

std::string compact(const nlohmann::ordered_json& value) {
    return render(value, Form::compact).value_or("{}");
}

std::optional<std::string> tryCompact(const nlohmann::json& value) { return render(value, Form::compact); }

std::optional<std::string> tryCompact(const nlohmann::ordered_json& value) {
    return render(value, Form::compact);
}

nlohmann::json decimal(double value) {
    // "%.1f" without the locale's decimal separator: the exact value rounded to one digit.
    if (!std::isfinite(value)) return value;
    char text[512];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    double rounded = value;
    if (ec == std::errc{}) std::from_chars(text, end, rounded);
    return rounded;
}

}  // namespace Corvane::Json
