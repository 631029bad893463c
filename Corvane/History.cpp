#include "Corvane/History.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "Corvane/Json.h"

namespace Corvane {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

ordered_json toJSON(const HistoryPoint& p) {
    ordered_json object;
    object["t"] = p.t;
    object["memory"] = p.memory;
    object["cpu"] = p.cpu;
    object["swap"] = p.swap;
    object["down"] = p.down;
    object["up"] = p.up;
    if (p.temp) object["temp"] = *p.temp;
    return object;
}

// A required number member; integers count as numbers.
bool readNumber(const json& object, const char* key, double& out) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return false;
    out = it->get<double>();
    return std::isfinite(out);
}

std::optional<HistoryPoint> fromJSON(const json& object) {
    if (!object.is_object()) return std::nullopt;
    HistoryPoint p;
    if (!readNumber(object, "t", p.t) || !readNumber(object, "memory", p.memory) ||
        !readNumber(object, "cpu", p.cpu) || !readNumber(object, "swap", p.swap) ||
        !readNumber(object, "down", p.down) || !readNumber(object, "up", p.up))
        return std::nullopt;
    auto temp = object.find("temp");
    if (temp != object.end() && !temp->is_null()) {
        double value = 0;
        if (!readNumber(object, "temp", value)) return std::nullopt;
        p.temp = value;
    }
    return p;
}

json parse(std::string_view text) { return json::parse(text.begin(), text.end(), nullptr, false); }

// Orders by t ascending; a NaN time sorts after every other, so the order stays strict and weak.
bool earlier(const HistoryPoint& a, const HistoryPoint& b) {
    if (std::isnan(a.t)) return false;
    if (std::isnan(b.t)) return true;
    return a.t < b.t;
}

}  // namespace

std::optional<std::string> HistoryPoint::encode() const { return Json::tryCompact(toJSON(*this)); }

std::optional<HistoryPoint> HistoryPoint::decode(std::string_view text) { return fromJSON(parse(text)); }

History::History(std::vector<HistoryPoint> points) : points_(std::move(points)) {
    std::stable_sort(points_.begin(), points_.end(), earlier);
}

void History::add(const HistoryPoint& p) {
    const std::size_t n = points_.size();
    if (n >= 2 && p.t - points_[n - 1].t >= 0 && p.t - points_[n - 2].t <= spacing) {
        points_[n - 1] = p;
    } else if (n >= 1 && p.t - points_[n - 1].t < 0) {
        return;
    } else {
        points_.push_back(p);
    }
    auto first = std::find_if(points_.begin(), points_.end(),
                              [&](const HistoryPoint& q) { return q.t >= p.t - window; });
    if (first != points_.end()) points_.erase(points_.begin(), first);
}

std::vector<HistoryPoint> History::since(Timestamp date) const {
    std::vector<HistoryPoint> kept;
    for (const auto& p : points_)
        if (p.t >= date) kept.push_back(p);
    return kept;
}

std::optional<std::string> History::encode() const {
    ordered_json points = ordered_json::array();
    points.get_ref<ordered_json::array_t&>().reserve(points_.size());
    for (const auto& p : points_) points.push_back(toJSON(p));
    ordered_json document;
    document["points"] = std::move(points);
    return Json::tryCompact(document);
}

std::optional<History> History::decode(std::string_view text) {
    json document = parse(text);
    if (!document.is_object()) return std::nullopt;
    auto list = document.find("points");
    if (list == document.end() || !list->is_array()) return std::nullopt;
    std::vector<HistoryPoint> points;
    points.reserve(list->size());
    for (const auto& object : *list) {
        auto p = fromJSON(object);
        if (!p) return std::nullopt;
        points.push_back(*p);
    }
    return History(AsStored{}, std::move(points));
}

}  // namespace Corvane
