#include "Corvane/History.h"

#include <algorithm>
#include <cmath>

#include "Corvane/Json.h"

namespace Corvane {
namespace {

// Appends the point's object in the file's member order; false when a number is not finite.
bool appendPoint(std::string& out, const HistoryPoint& p) {
    struct Member {
        const char* prefix;
        double value;
    };
    // The prefixes carry the opening brace and the commas, so the loop needs no separator logic;
    // the first entry must stay first.
    const Member members[] = {{"{\"t\":", p.t},       {",\"memory\":", p.memory}, {",\"cpu\":", p.cpu},
                              {",\"swap\":", p.swap}, {",\"down\":", p.down},     {",\"up\":", p.up}};
    for (const auto& m : members) {
        out += m.prefix;
        if (!Json::appendNumber(out, m.value)) return false;
    }
    if (p.temp) {
        out += ",\"temp\":";
        if (!Json::appendNumber(out, *p.temp)) return false;
    }
    out += '}';
    return true;
}

// Reads one point object: the six numbers are required, "temp" may be missing or null, other
// members are skipped; a member given twice counts with its last value. With `flat`, another
// member holding an object or an array fails the point, so that a reader looking for points
// never reads past one that encloses others.
bool readPoint(Json::Reader& reader, HistoryPoint& p, bool flat = false) {
    if (!reader.enterObject()) return false;
    double* required[] = {&p.t, &p.memory, &p.cpu, &p.swap, &p.down, &p.up};
    static constexpr std::string_view names[] = {"t", "memory", "cpu", "swap", "down", "up"};
    unsigned seen = 0;
    p.temp.reset();
    std::string_view key;
    while (reader.nextMember(key)) {
        bool known = false;
        for (unsigned i = 0; i < 6; ++i) {
            if (key == names[i]) {
                if (!reader.readNumber(*required[i])) return false;
                seen |= 1u << i;
                known = true;
                break;
            }
        }
        if (known) continue;
        if (key == "temp") {
            if (reader.readNull()) {
                p.temp.reset();
            } else {
                double value = 0;
                if (!reader.readNumber(value)) return false;
                p.temp = value;
            }
        } else if (!(flat ? reader.skipScalar() : reader.skipValue())) {
            return false;
        }
    }
    return !reader.failed() && seen == 0x3F;
}

// Orders by t ascending; a NaN time sorts after every other, so the order stays strict and weak.
bool earlier(const HistoryPoint& a, const HistoryPoint& b) {
    if (std::isnan(a.t)) return false;
    if (std::isnan(b.t)) return true;
    return a.t < b.t;
}

}  // namespace

std::optional<std::string> HistoryPoint::encode() const {
    std::string out;
    if (!appendPoint(out, *this)) return std::nullopt;
    return out;
}

std::optional<HistoryPoint> HistoryPoint::decode(std::string_view text) {
    Json::Reader reader(text);
    HistoryPoint p;
    if (!readPoint(reader, p) || !reader.atEnd()) return std::nullopt;
    return p;
}

History::History(std::vector<HistoryPoint> points) : points_(std::move(points)) {
    std::stable_sort(points_.begin(), points_.end(), earlier);
}

void History::add(const HistoryPoint& p) {
    const std::size_t n = points_.size();
    // With points at 0 and 30, one at 50 replaces 30 because 50 - 0 is within 60; one at 70 is
    // then appended, since 70 - 0 exceeds it.
    if (n >= 2 && p.t - points_[n - 1].t >= 0 && p.t - points_[n - 2].t <= spacing) {
        points_[n - 1] = p;
    } else if (n >= 1 && p.t - points_[n - 1].t < 0) {
        return;
    } else {
        points_.push_back(p);
    }
    // The cutoff is inclusive. The new point itself matches unless its time is NaN; then nothing
    // matches and nothing is erased.
    auto first =
        std::find_if(points_.begin(), points_.end(), [&](const HistoryPoint& q) { return q.t >= p.t - window; });
    if (first != points_.end()) points_.erase(points_.begin(), first);
}

void History::dropAfter(Timestamp date) {
    // The negated test is deliberate: q.t > date is false for NaN and would keep such a point.
    std::erase_if(points_, [&](const HistoryPoint& q) { return !(q.t <= date); });
}

std::vector<HistoryPoint> History::since(Timestamp date) const {
    std::vector<HistoryPoint> kept;
    for (const auto& p : points_)
        if (p.t >= date) kept.push_back(p);
    return kept;
}

std::optional<std::string> History::encode() const {
    std::string out;
    out.reserve(16 + points_.size() * 160);
    out += "{\"points\":[";
    for (std::size_t i = 0; i < points_.size(); ++i) {
        if (i > 0) out += ',';
        if (!appendPoint(out, points_[i])) return std::nullopt;
    }
    out += "]}";
    return out;
}

std::optional<History> History::decode(std::string_view text) {
    Json::Reader reader(text);
    if (!reader.enterObject()) return std::nullopt;
    std::optional<std::vector<HistoryPoint>> points;
    std::string_view key;
    while (reader.nextMember(key)) {
        if (key != "points") {
            if (!reader.skipValue()) return std::nullopt;
            continue;
        }
        // A repeated "points" member starts a fresh list, and an empty array still counts as
        // present.
        points.emplace();
        if (!reader.enterArray()) return std::nullopt;
        while (reader.nextElement()) {
            HistoryPoint p;
            if (!readPoint(reader, p)) return std::nullopt;
            points->push_back(p);
        }
    }
    // The loops also end on a syntax error; atEnd catches that along with trailing text.
    if (!points || !reader.atEnd()) return std::nullopt;
    return History(AsStored{}, std::move(*points));
}

History History::salvage(std::string_view text) {
    std::vector<HistoryPoint> points;
    std::size_t at = 0;
    while ((at = text.find('{', at)) != std::string_view::npos) {
        Json::Reader reader(text.substr(at));
        HistoryPoint p;
        if (readPoint(reader, p, true)) {
            points.push_back(p);
            at += reader.offset();
        } else {
            // A changed byte can make a string of what was not one: a point may start at any later brace.
            ++at;
        }
    }
    return History(AsStored{}, std::move(points));
}

}  // namespace Corvane
