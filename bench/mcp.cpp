// The MCP server as a client sees it: tools/list round trips on one running `quendle mcp`
// (goal: under 1 ms each over 1,000 requests), get_status on `quendle mcp --demo` (goal: under
// 0.3 ms server-side), its resident memory while idle (goal: under 30 MB, after a
// measurement), its peak resident memory over a 100 MB line (goal: under 64 MB, and the next
// line answered), and one `quendle why` with 2,000 extra idle processes (goal: within 1.15 s).
// Each benchmark reports an error when its goal is missed.
#include <benchmark/benchmark.h>

#include "ProcessStats.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ExtraProcesses.h"
#include "Quendle/core/agent/MCPServer.h"

extern char** environ;

namespace {

// `quendle mcp` on a pair of pipes.
class Server {
public:
    // Starts the binary with its standard input and output on two new pipes; standard error stays
    // the benchmark's. The flags are taken by value because argv needs writable characters.
    explicit Server(std::vector<std::string> flags = {}) {
        int in[2], out[2];
        if (pipe(in) || pipe(out)) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The actions run in the child in the order added: first the pipe ends become descriptors
        // 0 and 1, then all four originals close. A child that kept in[1] would hold its own input
        // open and never see the end of input that the destructor relies on.
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
        std::string binary = QUENDLE_BINARY, word = "mcp";
        std::vector<char*> argv{binary.data(), word.data()};
        for (auto& flag : flags) argv.push_back(flag.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("spawn");
        posix_spawn_file_actions_destroy(&actions);
        // Without closing the child's ends here, out[1] would stay open in this process, and a
        // read after the server's exit would block instead of returning 0.
        close(in[0]);
        close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }
    // from_ stays open until the server has been reaped, so that output it still writes while
    // ending meets no broken pipe. waitpid blocks until the exit, however long that takes.
    ~Server() {
        close(to_);  // end of input ends the server
        int status = 0;
        waitpid(pid_, &status, 0);
        close(from_);
    }

    // Sends one request line and reads its one response line.
    std::string ask(const std::string& request) {
        // The newline ends the message, so a request must hold none itself. The whole line is
        // written before any answer is read.
        std::string line = request + "\n";
        for (std::size_t done = 0; done < line.size();) {
            ssize_t n = write(to_, line.data() + done, line.size() - done);
            if (n <= 0) throw std::runtime_error("write");
            done += static_cast<std::size_t>(n);
        }
        // pending_ is searched before reading, because an earlier read may have brought more than
        // one line: with "A\nB\n" in it, this call returns "A" and leaves "B\n" for the next,
        // which then needs no read.
        for (;;) {
            if (auto nl = pending_.find('\n'); nl != std::string::npos) {
                std::string response = pending_.substr(0, nl);
                pending_.erase(0, nl + 1);
                return response;
            }
            char buf[65536];
            ssize_t n = read(from_, buf, sizeof buf);
            // A return of 0 means the server closed its output, so no newline can come any more;
            // throwing ends the wait.
            if (n <= 0) throw std::runtime_error("read");
            pending_.append(buf, static_cast<std::size_t>(n));
        }
    }

    double residentMB() const { return Bench::residentMB(pid_); }
    double peakResidentMB() const { return Bench::peakResidentMB(pid_); }

private:
    pid_t pid_ = 0;
    int to_ = -1, from_ = -1;
    std::string pending_;
};

const char* const kInitialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})";

void BM_MCPToolsList(benchmark::State& state) {
    // With SIGPIPE ignored, a write to a server that has exited fails and ask throws; by default
    // the signal would end the whole benchmark process.
    signal(SIGPIPE, SIG_IGN);
    Server server;
    server.ask(kInitialize);
    int id = 1;
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::string response =
            server.ask(R"({"jsonrpc":"2.0","id":)" + std::to_string(id++) + R"(,"method":"tools/list"})");
        benchmark::DoNotOptimize(response);
    }
    const std::chrono::duration<double, std::milli> total = std::chrono::steady_clock::now() - begin;
    // The goal is held against the mean: 1,000 requests in 250 ms give 0.25 ms each, and one slow
    // answer among them does not fail the run.
    const double perRequest = total.count() / static_cast<double>(state.iterations());
    state.counters["ms_per_request"] = perRequest;
    if (perRequest >= 1.0) state.SkipWithError("tools/list is not answered in under 1 ms per request");
}
BENCHMARK(BM_MCPToolsList)->Iterations(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Server-side time of a get_status: its round trip less that of a ping, asked in turn on one server.
void BM_MCPDemoGetStatus(benchmark::State& state) {
    signal(SIGPIPE, SIG_IGN);
    Server server({"--demo"});
    server.ask(kInitialize);
    int id = 1;
    double statusSeconds = 0, pingSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(
            server.ask(R"({"jsonrpc":"2.0","id":)" + std::to_string(id++) +
                       R"(,"method":"tools/call","params":{"name":"get_status","arguments":{}}})"));
        // One reading ends the get_status and starts the ping, so both legs are timed under nearly
        // the same conditions in every round.
        auto middle = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(
            server.ask(R"({"jsonrpc":"2.0","id":)" + std::to_string(id++) + R"(,"method":"ping"})"));
        auto end = std::chrono::steady_clock::now();
        statusSeconds += std::chrono::duration<double>(middle - start).count();
        pingSeconds += std::chrono::duration<double>(end - middle).count();
    }
    const double n = static_cast<double>(state.iterations());
    // The ping stands for the cost of pipes and process switches. With 0.25 s of get_status and
    // 0.05 s of pings over 1,000 rounds, the round trip is 0.25 ms and the server's share 0.20 ms.
    const double roundTrip = 1e3 * statusSeconds / n, serverSide = 1e3 * (statusSeconds - pingSeconds) / n;
    state.counters["ms_round_trip"] = roundTrip;
    state.counters["ms_server_side"] = serverSide;
    std::printf("demo get_status: %.3f ms per round trip, %.3f ms server-side (round trip less a ping's)\n", roundTrip,
                serverSide);
    if (serverSide >= 0.3) state.SkipWithError("a demo get_status takes the server 0.3 ms or more");
}
BENCHMARK(BM_MCPDemoGetStatus)->Iterations(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_WhyWithExtraProcesses(benchmark::State& state) {
    ExtraProcesses extra;
    double total = 0, slowest = 0;
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        std::string binary = QUENDLE_BINARY, word = "why";
        char* argv[] = {binary.data(), word.data(), nullptr};
        // The timed span covers starting the process, its whole run and its exit, since waitpid
        // returns only then.
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, environ) != 0) throw std::runtime_error("spawn");
        int status = 0;
        waitpid(pid, &status, 0);
        const double run = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        posix_spawn_file_actions_destroy(&actions);
        state.SetIterationTime(run);
        total += run;
        slowest = std::max(slowest, run);
    }
    const double mean = total / static_cast<double>(state.iterations());
    state.counters["extra_processes"] = static_cast<double>(extra.count());
    state.counters["mean_s"] = mean;
    state.counters["slowest_s"] = slowest;
    std::printf("quendle why with %zu extra processes: %.3f s on average over %lld runs, slowest %.3f s\n",
                extra.count(), mean, static_cast<long long>(state.iterations()), slowest);
    // Only the mean is judged: runs of 1.0, 1.0, 1.0, 1.0 and 1.5 s average 1.1 s and pass, while
    // the slowest is just reported.
    if (mean > 1.15) state.SkipWithError("quendle why takes more than 1.15 s");
}
BENCHMARK(BM_WhyWithExtraProcesses)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_MCPIdleResident(benchmark::State& state) {
    signal(SIGPIPE, SIG_IGN);
    double mb = 0;
    for (auto _ : state) {
        Server server;
        server.ask(kInitialize);
        server.ask(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
        server.ask(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"get_status","arguments":{}}})");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // The figure must be read while the server lives; its destructor at the end of this scope
        // ends it.
        mb = server.residentMB();
    }
    state.counters["resident_MB"] = mb;
    // A negative figure fails too; without that test it would pass as being under 30.
    if (mb < 0 || mb >= 30) state.SkipWithError("quendle mcp is not under 30 MB resident while idle");
}
BENCHMARK(BM_MCPIdleResident)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The most `quendle mcp` holds while it reads one line of 100 MB (of "[", or a string inside a
// valid request), then answers a ping on the next; and, for comparison, lines just within the
// bound that parse into many values.
void BM_MCPLongLinePeakResident(benchmark::State& state) {
    signal(SIGPIPE, SIG_IGN);
    constexpr std::size_t kHundredMB = 100u << 20;
    const std::string head = R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"pad":)";
    auto within = [&](const std::string& unit, const std::string& open, const std::string& close) {
        // What is left for the units once the head, the brackets and the final "}}" are counted.
        // With a room of 10 and the unit "{}," three units (9 bytes) fit, and a fourth would need
        // 12.
        const std::size_t room = Quendle::MCPServer::kLineLimit - head.size() - open.size() - close.size() - 2;
        std::string text = head + open;
        for (std::size_t i = 0; i + unit.size() <= room; i += unit.size()) text += unit;
        if (text.back() == ',') text.pop_back();
        return text + close + "}}";
    };
    struct Input {
        const char* what;
        std::string line;
        bool bounded;  // a line past the bound, which the goal is about
    };
    const Input inputs[] = {
        {"100 MB of [", std::string(kHundredMB, '['), true},
        {"a 100 MB string in a request", head + "\"" + std::string(kHundredMB, 'a') + "\"}}", true},
        {"1 MB of [{}, in a request", within("{},", "[", "]"), false},
        {"1 MB of 0, in a request", within("0,", "[", "]"), false},
    };
    bool missed = false;
    for (auto _ : state) {
        for (const Input& input : inputs) {
            // A new server for each input, because a peak never falls: the 100 MB lines would
            // otherwise show in the figures of the lines after them.
            Server server;
            const std::string first = server.ask(input.line);
            const std::string next = server.ask(R"({"jsonrpc":"2.0","id":2,"method":"ping"})");
            const double peak = server.peakResidentMB();
            const bool answered = next == R"({"id":2,"jsonrpc":"2.0","result":{}})";
            std::printf("%s: peak %.1f MB resident; the line's answer %.60s; the next line %s\n", input.what, peak,
                        first.c_str(), answered ? "answered" : "NOT answered");
            // The miss is only noted here, so that the remaining inputs are still measured and
            // printed; the error is reported after the loop.
            if (input.bounded && (peak < 0 || peak >= 64 || !answered)) missed = true;
            state.counters[input.what] = peak;
        }
    }
    if (missed) state.SkipWithError("quendle mcp is not under 64 MB over a 100 MB line, or missed the next line");
}
BENCHMARK(BM_MCPLongLinePeakResident)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
