// The Advisor's merge: the rules' verdict with the model's vetted headline and picks.

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "Corvane/Advisor.h"

namespace Corvane {

namespace {

bool startsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool freesMemory(const Finding& finding) { return startsWith(finding.impactLabel, "frees"); }

// Spaces and tabs only.
std::string trimmedPick(const std::string& pick) {
    auto begin = pick.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    auto end = pick.find_last_not_of(" \t");
    return pick.substr(begin, end - begin + 1);
}

}  // namespace

// Large means a priority of at least 2^32, or at least half the highest priority among the
// findings that free memory. With a highest of 3,000,000,000, a finding at 1,600,000,000 counts
// and one at 1,400,000,000 does not.
bool Advisor::isLargeMemoryFinding(const Finding& finding, const Assessment& assessment) {
    if (!freesMemory(finding)) return false;
    if (finding.priority >= 4294967296.0) return true;
    double largest = 0;
    bool any = false;
    for (const Finding& f : assessment.findings)
        if (freesMemory(f)) {
            largest = any ? std::max(largest, f.priority) : f.priority;
            any = true;
        }
    return finding.priority >= 0.5 * largest;
}

Diagnosis Advisor::merge(const ModelOutput& output, const Assessment& assessment, const std::string& facts,
                         const Diagnosis& fallback, const std::vector<std::string>& names) {
    auto allowed = numbers(facts);
    auto candidate = vet(output.headline, allowed, headlineLimit);
    std::string headline = fallback.headline;
    // The model's headline is taken whole or not at all; one failed check keeps the rules'
    // wording, while the picks are still used.
    if (candidate && quantitiesMatch(*candidate, facts) && sameCulprits(*candidate, fallback.headline, names))
        headline = *candidate;

    const auto& findings = assessment.findings;
    std::map<std::string, std::size_t> lookup;
    for (std::size_t i = 0; i < findings.size(); ++i) lookup.emplace(findings[i].id, i);
    // Letters are assigned after the ids and overwrite, so a pick of "A" means the first finding
    // even if some finding had that id. Among equal ids, emplace keeps the first.
    for (std::size_t i = 0; i < findings.size() && i < letters().size(); ++i) lookup[letters()[i]] = i;

    std::vector<Finding> chosen;
    std::set<std::string> chosenIDs;
    auto choose = [&](const Finding& f) {
        // A finding picked by letter and again by id is added once.
        if (chosenIDs.insert(f.id).second) chosen.push_back(f);
    };
    for (const std::string& pick : output.picks) {
        auto hit = lookup.find(trimmedPick(pick));
        if (hit != lookup.end()) choose(findings[hit->second]);
    }

    // These findings are added whether or not the model picked them, but only from the first
    // three.
    for (std::size_t i = 0; i < findings.size() && i < 3; ++i) {
        const Finding& f = findings[i];
        if (std::isinf(f.priority) || f.priority == std::numeric_limits<double>::max() || f.id == "disk" ||
            isLargeMemoryFinding(f, assessment))
            choose(f);
    }

    // Reached with nothing picked and nothing forced. A calm Mac may show no findings; otherwise
    // the first three stand in.
    if (chosen.empty() && assessment.health != Health::calm)
        chosen.assign(findings.begin(),
                      findings.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(3, findings.size())));

    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const Finding& a, const Finding& b) { return a.priority > b.priority; });
    // Cutting after the sort drops the lowest priorities: 1, 5, 3 and 9 become 9, 5 and 3. The
    // order of the model's picks matters only between equal priorities.
    if (chosen.size() > 3) chosen.resize(3);

    // Health and restart advice come from the rules, and the source is marked as model even when
    // the headline fell back.
    return Diagnosis{fallback.health, headline, std::move(chosen), fallback.restart, Diagnosis::Source::model};
}

}  // namespace Corvane
