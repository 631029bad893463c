/*
 * Turns the monitor's optional values into plain answers that depend on the arguments alone, with
 * no state kept between calls. An absent snapshot or diagnosis is an ordinary input here and has
 * its own result, such as a single section or a waiting text. PopoverModel::update() calls most of
 * these functions on every pass and passes the section values through name() to get the strings it
 * lists. The scroll functions work on plain numbers, and copyText() runs when a copy is asked for.
 */
#include "Quendle/views/Popover.h"

#include <QDateTime>

#include <algorithm>

#include "Corvane/AIPrompt.h"
#include "Quendle/views/CardKit.h"

namespace Quendle::Popover {

std::string_view name(Section section) {
    switch (section) {
        case Section::firstLook: return "firstLook";
        case Section::gauges: return "gauges";
        case Section::note: return "note";
        case Section::whatToDo: return "whatToDo";
        case Section::nothingToDo: return "nothingToDo";
        case Section::restart: return "restart";
        case Section::memoryBar: return "memoryBar";
        case Section::detailsToggle: return "detailsToggle";
        case Section::vitals: return "vitals";
        case Section::topUsers: return "topUsers";
        case Section::extras: return "extras";
    }
    // Reached only by a value outside the enumeration. Having no default label lets the compiler
    // warn when a new section has no name.
    return "";
}

// With a snapshot but no diagnosis, no note and the details closed, the result is gauges,
// nothingToDo, memoryBar, detailsToggle. PopoverModel takes the difference between the open and
// closed lists as the detail sections, so showDetails must do nothing but add entries.
std::vector<Section> sections(const std::optional<Corvane::Snapshot>& snapshot,
                              const std::optional<Corvane::Diagnosis>& diagnosis,
                              const std::optional<std::string>& note, bool showDetails) {
    if (!snapshot) return {Section::firstLook};
    std::vector<Section> out{Section::gauges};
    if (note) out.push_back(Section::note);
    const bool anyRecommendation = diagnosis && !diagnosis->recommendations.empty();
    out.push_back(anyRecommendation ? Section::whatToDo : Section::nothingToDo);
    if (diagnosis && diagnosis->restart) out.push_back(Section::restart);
    out.push_back(Section::memoryBar);
    out.push_back(Section::detailsToggle);
    if (showDetails) {
        out.push_back(Section::vitals);
        out.push_back(Section::topUsers);
        out.push_back(Section::extras);
    }
    return out;
}

std::string headline(const std::optional<Corvane::Diagnosis>& diagnosis) {
    return CardKit::keepingUnits(diagnosis ? diagnosis->headline : std::string("Checking your Mac"));
}

// The result is a set, so "app:X" and "cpu:X" together yield the single key X.
std::set<std::string> featuredKeys(const std::optional<Corvane::Diagnosis>& diagnosis,
                                   const std::optional<Corvane::Snapshot>& snapshot) {
    std::set<std::string> keys;
    if (!diagnosis) return keys;
    for (const auto& finding : diagnosis->recommendations) {
        const std::string& id = finding.id;
        // These two ids count as group keys themselves, even without a snapshot to confirm them.
        if (id == "simulators" || id == "docker") {
            keys.insert(id);
            continue;
        }
        // Any other id counts as it stands only if a measured group has exactly that key.
        if (snapshot && std::any_of(snapshot->groups.begin(), snapshot->groups.end(),
                                    [&](const Corvane::AppGroup& g) { return g.key == id; }))
            keys.insert(id);
        // Both prefixes are four characters long, so "cpu:Foo" gives "Foo". The rest is taken
        // without looking it up among the groups.
        if (id.starts_with("app:") || id.starts_with("cpu:")) keys.insert(id.substr(4));
    }
    return keys;
}

bool severe(const std::optional<Corvane::Diagnosis>& diagnosis) {
    return diagnosis && diagnosis->health == Corvane::Health::struggling;
}

// A window of 600 with 700 of content gives 548. A window of 40 would give -12, which the outer
// max turns into 0.
double scrollHeight(double maxHeight, double contentHeight) {
    return std::max(0.0, std::min(maxHeight - footerHeight, contentHeight));
}

double scrollToShow(double contentY, double viewHeight, double contentHeight, double top, double height) {
    constexpr double room = 8;
    const double from = top - room, to = top + height + room;
    if (from < contentY) return std::max(0.0, from);
    // For a view of 300 at 0 over 1000 of content, a control at 400 that is 40 high ends at 448
    // with its room, so the view moves to 148. The inner max keeps the limit at 0 when the content
    // is shorter than the view.
    if (to > contentY + viewHeight) return std::min(std::max(0.0, contentHeight - viewHeight), to - viewHeight);
    return contentY;
}

namespace {

// The locale's short time format without its seconds: "HH:mm:ss" (the C locale's) becomes "HH:mm",
// "h:mm:ss AP" becomes "h:mm AP". Seconds go with the separator before them and any fraction after
// them; quoted text stays as it is.
QString withoutSeconds(const QString& format) {
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        // A closing quote has already switched the flag off here, so the next test names the quote
        // character as well to keep it in the output.
        if (c == u'\'') quoted = !quoted;
        if (quoted || c == u'\'' || c != u's') {
            out += c;
            continue;
        }
        while (!out.isEmpty() && (out.back() == u':' || out.back() == u'.' || out.back() == u',')) out.chop(1);
        while (i + 1 < format.size() && format[i + 1] == u's') ++i;
        // For "ss.zzz" the index stands on the last s, so the separator and the first z are one
        // and two places ahead. Both must be there, or a separator that belongs to other text
        // would be lost.
        if (i + 2 < format.size() && (format[i + 1] == u'.' || format[i + 1] == u',') && format[i + 2] == u'z') {
            i += 2;
            while (i + 1 < format.size() && format[i + 1] == u'z') ++i;
        }
    }
    return out;
}

}  // namespace

std::string statusLine(bool copied, const std::optional<double>& lastUpdated, const QLocale& locale,
                       const QTimeZone& zone) {
    if (copied) return "Copied. Paste it into any AI chat.";
    if (!lastUpdated) return "Measuring";
    // The offset moves the 2001-based seconds to the Unix epoch, which Qt counts in milliseconds.
    const auto ms = static_cast<qint64>((*lastUpdated + Corvane::kReferenceDateOffset) * 1000.0);
    const QTime time = QDateTime::fromMSecsSinceEpoch(ms, zone).time();
    return "Checked at " + locale.toString(time, withoutSeconds(locale.timeFormat(QLocale::ShortFormat))).toStdString();
}

// Availability is tested first, so an unavailable model gives its reason even if the diagnosis at
// hand was written by the model.
std::string sourceLine(const Corvane::ModelState& modelState, const std::optional<Corvane::Diagnosis>& diagnosis) {
    if (!modelState.isAvailable()) return modelState.reason() + " Advice comes from built-in rules.";
    if (diagnosis && diagnosis->source == Corvane::Diagnosis::Source::model)
        return "Advice is written on this Mac by Apple Intelligence. Nothing leaves it.";
    return "Advice comes from built-in rules. Nothing leaves this Mac.";
}

std::optional<std::string> copyText(const std::optional<Corvane::Snapshot>& snapshot,
                                    const std::optional<Corvane::Diagnosis>& diagnosis,
                                    const Corvane::MachineInfo& machine) {
    if (!snapshot || !diagnosis) return std::nullopt;
    return std::string(copyPreamble) + Corvane::AIPrompt::report(*snapshot, *diagnosis, machine);
}

}  // namespace Quendle::Popover
