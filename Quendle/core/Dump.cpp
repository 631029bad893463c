#include "Quendle/core/Dump.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "Corvane/Format.h"
#include "Corvane/Rules.h"
#include "Quendle/core/DebugText.h"
#include "Quendle/core/Flags.h"

namespace Quendle::Dump {

using namespace Corvane;

Sampler::RegularApps regularApps(const std::vector<Platform::RunningApplication>& apps) {
    Sampler::RegularApps map;
    for (const auto& app : apps) {
        // Without this, all apps that have no path would share the empty key and overwrite each
        // other.
        if (app.bundlePath.empty()) continue;
        map[app.bundlePath] = static_cast<PID>(app.pid);
    }
    return map;
}

std::string groupLine(const AppGroup& group) {
    std::string line = "  " + group.name + ": " + Format::memory(group.memory) + ", " + Format::percent(group.cpu) +
                       " CPU, " + std::to_string(group.processCount) + " processes";
    if (group.quittablePID) line += ", can quit";
    return line;
}

std::string findingLine(const Finding& finding) {
    return "  - " + finding.title + " (" + finding.impactLabel + " " + finding.impact + "): " + finding.detail;
}

std::string modelStateText(const ModelState& state) {
    if (state.isAvailable()) return "available";
    // The reason is asked for only once the model is known to be unavailable.
    return "unavailable(" + DebugText::quoted(state.reason()) + ")";
}

Sources Sources::live() {
    Sources s;
    // Every call makes a new Sampler, so nothing carries over from an earlier measurement; the
    // sampler is given this process's own id.
    s.measure = [] {
        Sampler sampler;
        return sampler.sample(static_cast<PID>(Platform::processID()));
    };
    s.modelState = [] { return ModelState::current(); };
    s.makeAdvisor = [] { return std::make_unique<Advisor>(); };
    // The clock's starting point is arbitrary, so only the difference between two readings means
    // anything. Being steady, it is not moved by changes to the system time.
    s.seconds = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    return s;
}

void body(const Sources& sources, std::ostream& out) {
    // Flushed after each print, so that the rules' part is already readable while the advisor is
    // still working.
    auto print = [&out](const std::string& text) { out << text << '\n' << std::flush; };

    // Measured once and used for the facts, the rules and the advisor, so that the verdicts can be
    // compared on the same numbers.
    const Snapshot snapshot = sources.measure();
    const Assessment assessment = Rules::assess(snapshot);
    print(Advisor::facts(snapshot, assessment));

    print("\nGroups:");
    for (std::size_t i = 0; i < snapshot.groups.size() && i < 12; ++i) print(groupLine(snapshot.groups[i]));
    print("Simulators booted: " + std::to_string(snapshot.simulators.size()));
    if (snapshot.docker) {
        const DockerStatus& docker = *snapshot.docker;
        std::string line = "Docker: backend " + Format::memory(docker.backendMemory) + ", containers ";
        // A missing container list prints as "unknown", which is different from a known list of 0
        // containers.
        if (docker.containers)
            line += std::to_string(docker.containers->size()) + " using " + Format::memory(docker.containersMemory());
        else
            line += "unknown";
        print(line);
    }

    const Diagnosis diagnosis = Rules::diagnose(snapshot);
    print(std::string("\nRules: [") + healthName(diagnosis.health) + "] " + diagnosis.headline);
    for (const Finding& f : diagnosis.recommendations) print(findingLine(f));
    if (diagnosis.restart) print("  restart: " + diagnosis.restart->detail);

    print("\nModel: " + modelStateText(sources.modelState()));

    // Read before the advisor is made, so the printed time covers building it as well as its
    // answer.
    const double start = sources.seconds();
    std::unique_ptr<Advisor> advisor = sources.makeAdvisor();
    const Diagnosis advised = advisor->advise(snapshot);
    char elapsed[64];
    std::snprintf(elapsed, sizeof elapsed, "%.1f", sources.seconds() - start);
    // The label tells whose wording was used, for example "[rules, 0.4s]" when the diagnosis did
    // not come from the model.
    print(std::string("[") + (advised.source == Diagnosis::Source::model ? "model" : "rules") + ", " + elapsed + "s] " +
          advised.headline);
    for (const Finding& f : advised.recommendations) print(findingLine(f));

    // Both are read after advise and printed independently of each other, so a run may show an
    // error, the raw output, both or neither.
    if (auto error = advisor->lastError()) print("model error: " + *error);
    if (auto raw = advisor->lastOutput()) {
        print("raw headline: " + raw->headline);
        std::string picks;
        for (std::size_t i = 0; i < raw->picks.size(); ++i) picks += (i ? ", " : "") + raw->picks[i];
        print("raw picks: " + picks);
    }
}

void runIfAsked(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    if (!DevFlags::present(arguments, "--dump")) return;

    // The measurement and the model call run on a worker thread; this thread only waits for it to
    // end, so that nothing of it is still running when the process exits.
    std::thread([] {
        const Sources sources = Sources::live();
        body(sources, std::cout);
    }).join();
    // Ends the process here, so the caller's code after runIfAsked runs only when the flag is
    // absent.
    std::exit(0);
}

}  // namespace Quendle::Dump
