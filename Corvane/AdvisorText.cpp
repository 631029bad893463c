// The Advisor's texts: the model's instructions and prompt, and the checks on what it writes (numbers,
// number words, topics, culprits, the tidying of model sentences).

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "Corvane/Advisor.h"
#include "Corvane/Text.h"

namespace Corvane {

namespace {

// Works in one pass and does not look at inserted text again, so a caller that wants runs
// collapsed has to repeat it, as vet does for spaces. from must not be empty, or the position
// would never advance.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (true) {
        auto hit = text.find(from, pos);
        if (hit == std::string::npos) break;
        out.append(text, pos, hit - pos);
        out.append(to);
        pos = hit + from.size();
    }
    out.append(text, pos, std::string::npos);
    text = std::move(out);
}

// White space and line breaks (Unicode White_Space), and the double quote.
bool isTrimmed(utf8proc_int32_t cp) {
    // The quote is included so that a headline the model wrapped in double quotes comes out bare.
    if (cp == '"' || cp == ' ' || (cp >= 0x09 && cp <= 0x0D)) return true;
    switch (cp) {
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000: return true;
        default: return cp >= 0x2000 && cp <= 0x200A;
    }
}

std::string trimmed(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        auto [cp, n] = Text::codePointAt(text, begin);
        if (!isTrimmed(cp)) break;
        begin += n;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Steps back over UTF-8 continuation bytes (10xxxxxx) to the start of the last character.
        // For U+3000, stored as E3 80 80, start moves from the last byte back to E3.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        auto [cp, n] = Text::codePointAt(text, start);
        // The character must end exactly at end; if the bytes there do not decode that way, the
        // tail is kept as it is.
        if (start + n != end || !isTrimmed(cp)) break;
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

// "8.5" is one number, while "1,024" gives "1" and "024".
const std::regex& numberPattern() {
    static const std::regex pattern(R"(\d+(?:\.\d+)?)");
    return pattern;
}

// A number, at most one white-space character, and a unit. The regex engine works on bytes and its \s
// knows only ASCII white space, so the rest of Unicode's (no-break and thin spaces among them) is spelled
// out: "8\u202FMB" is a quantity like "8 MB".
const std::regex& quantityPattern() {
    // The wide spaces are alternatives rather than a character class, because each takes several
    // bytes and a class would match single bytes. quantitiesMatch reads group 1 as the number and
    // group 2 as the unit.
    static const std::regex pattern(
        "(\\d+(?:\\.\\d+)?)"
        "(?:\\s|\u0085|\u00A0|\u1680|\u2000|\u2001|\u2002|\u2003|\u2004|\u2005|\u2006|\u2007|\u2008|\u2009|"
        "\u200A|\u2028|\u2029|\u202F|\u205F|\u3000)?"
        "(GB|MB|TB|%)");
    return pattern;
}

using Keywords = std::pair<const char*, std::vector<const char*>>;
// Keywords must be lower case, since topics lower-cases the text first. They match inside words as
// well, so "cool" also finds "cooling".
const std::array<Keywords, 5> topicTable{{
    {"memory", {"memory", " gb", "ram"}},
    {"cpu", {"cpu", "processor", "busy", "work"}},
    {"disk", {"disk", "space", "storage"}},
    {"swap", {"swap"}},
    {"heat", {"hot", "heat", "cool", "warm"}},
}};

}  // namespace

// Some of these rules are backed by vet, which rejects colons and unknown numbers and rewrites
// long dashes. Changing a rule here does not change the check there.
const std::string& Advisor::instructions() {
    static const std::string text =
        "You write for a small Mac utility that tells a busy person why their Mac is slow and what to do. "
        "Write plain, calm, complete sentences, like a helpful friend who knows computers. "
        "Use only the measurements given. Never invent, estimate or round numbers. "
        "Pick recommendations by their letter, and only ones that would really help. "
        "Say the Mac is fine only when there is nothing to do. If it is busy, say what is keeping it busy. "
        "If it is struggling, say plainly what is wrong. "
        "Swap left over from earlier is not a reason to call the Mac slow; a restart clears it. "
        "No colons, no dashes between clauses, no emoji, no exclamation marks.\n"
        "Good headlines look like these:\n"
        "Out of memory. Simulators and Docker are the cause.\n"
        "A script is holding most of your memory.\n"
        "Your CPU is busy. Xcode is doing most of the work.";
    return text;
}

// The limit of 3 goes with merge, which cuts its list to three.
std::string Advisor::prompt(const std::string& facts) {
    return facts + "\n\nWrite the headline and pick up to 3 recommendations from the list.";
}

// The length of this list is the shared limit for facts, signature and the letter lookup in merge.
const std::vector<std::string>& Advisor::letters() {
    static const std::vector<std::string> value{"A", "B", "C", "D", "E", "F"};
    return value;
}

// The word boundaries keep "often" from matching as "ten". "one" is not in the list, so it passes.
const std::regex& Advisor::numberWords() {
    static const std::regex pattern(
        R"(\b(two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|thirteen|fourteen|fifteen|sixteen|)"
        R"(seventeen|eighteen|nineteen|twenty|thirty|forty|fifty|sixty|seventy|eighty|ninety|hundred|thousand|)"
        R"(million|billion|dozen|half|double|twice)\b)");
    return pattern;
}

// Numbers are kept as text, so "8" and "8.0" are different entries. The strings are copies and
// outlive the view passed in.
std::set<std::string> Advisor::numbers(std::string_view text) {
    std::set<std::string> found;
    using Iterator = std::regex_iterator<std::string_view::const_iterator>;
    for (Iterator it(text.begin(), text.end(), numberPattern()), end; it != end; ++it) found.insert(it->str());
    return found;
}

// One strained-memory finding with id "disk" and impact "3 GB", at health value 1 with the CPU not
// busy, gives "1|true|false|disk=3 GB". Measurements and fact texts are left out, so they may
// drift without making a cached answer stale.
std::string Advisor::signature(const Assessment& assessment) {
    std::string sig = std::to_string(rawValue(assessment.health));
    sig += assessment.memoryStrained ? "|true" : "|false";
    sig += assessment.cpuBusy ? "|true" : "|false";
    std::size_t shown = std::min<std::size_t>(assessment.findings.size(), letters().size());
    for (std::size_t i = 0; i < shown; ++i) {
        const Finding& f = assessment.findings[i];
        sig += "|" + f.id + "=" + f.impact;
    }
    if (assessment.restart) sig += "|restart=" + assessment.restart->impact;
    return sig;
}

std::vector<std::string> Advisor::names(const Snapshot& snapshot) {
    std::vector<std::string> result;
    for (const AppGroup& group : snapshot.groups)
        if (Text::characterCount(group.name) > 2) result.push_back(group.name);
    // Added for every snapshot, whatever its groups. The singular also finds "Simulators", because
    // the search ignores case and word ends.
    result.push_back("simulator");
    result.push_back("Docker");
    return result;
}

std::optional<std::string> Advisor::vet(std::string text, const std::set<std::string>& allowed, int maxLength) {
    replaceAll(text, " \u2014 ", ", ");
    replaceAll(text, "\u2014", ", ");
    replaceAll(text, " \u2013 ", ", ");
    replaceAll(text, "\u2013", "-");
    replaceAll(text, "*", "");
    replaceAll(text, "_", " ");
    replaceAll(text, "\n", " ");
    while (text.find("  ") != std::string::npos) replaceAll(text, "  ", " ");
    text = trimmed(text);

    // This also guarantees that text.back() below has a character to read.
    if (text.empty()) return std::nullopt;
    // Measured after tidying and before a closing full stop is added.
    if (maxLength < 0 || Text::characterCount(text) > static_cast<std::size_t>(maxLength)) return std::nullopt;
    auto written = numbers(text);
    // std::includes needs both ranges sorted, which std::set provides. If "8.2" is allowed but "8"
    // is not, a rounded "8" rejects the sentence; a sentence without digits passes.
    if (!std::includes(allowed.begin(), allowed.end(), written.begin(), written.end())) return std::nullopt;
    if (text.find(':') != std::string::npos) return std::nullopt;
    // Spelled-out numbers would slip past the digit check above, so the sentence is rejected for
    // containing one.
    if (std::regex_search(Text::lowercased(text), numberWords())) return std::nullopt;

    char last = text.back();
    if (last != '.' && last != '!' && last != '?') text.push_back('.');
    return text;
}

// vet compares bare digits, so "16 MB" would pass it when the facts say "16 GB"; here the unit
// counts too. "8GB" is looked up as "8 GB" and "45 %" as "45%", the spellings expected in the
// facts. A headline without such amounts passes.
bool Advisor::quantitiesMatch(const std::string& headline, const std::string& facts) {
    for (std::sregex_iterator it(headline.begin(), headline.end(), quantityPattern()), end; it != end; ++it) {
        std::string unit = (*it)[2].str();
        std::string canonical = unit == "%" ? (*it)[1].str() + "%" : (*it)[1].str() + " " + unit;
        if (facts.find(canonical) == std::string::npos) return false;
    }
    return true;
}

std::set<std::string> Advisor::topics(const std::string& text) {
    std::string lower = Text::lowercased(text);
    std::set<std::string> found;
    for (const auto& [topic, keywords] : topicTable)
        for (const char* keyword : keywords)
            if (lower.find(keyword) != std::string::npos) {
                found.insert(topic);
                break;
            }
    return found;
}

// Culprits must be equal in both directions, but topics may be fewer than the draft's. For the
// draft "Docker is using most of your memory.", the headline "Docker is the cause." passes, while
// "Docker fills your disk." fails over the new topic disk.
bool Advisor::sameCulprits(const std::string& headline, const std::string& draft,
                           const std::vector<std::string>& names) {
    auto mentioned = [&names](const std::string& text) {
        std::string lower = Text::lowercased(text);
        std::set<std::string> found;
        for (const std::string& name : names) {
            // Stored in lower case, so names that differ only in case count as one culprit.
            std::string needle = Text::lowercased(name);
            // An empty name is contained in nothing.
            if (!needle.empty() && lower.find(needle) != std::string::npos) found.insert(needle);
        }
        return found;
    };
    if (mentioned(headline) != mentioned(draft)) return false;
    auto own = topics(headline), drafted = topics(draft);
    return std::includes(drafted.begin(), drafted.end(), own.begin(), own.end());
}

}  // namespace Corvane
