/*
 * Checks how the path of an executable is sorted into a group, made of a key, a shown name, a kind
 * and an optional bundle path. The table test hands each path to Parse::group and compares the
 * whole GroupID, so its rows pin both what a rule yields and which rule wins when several fit.
 * Parse::outermostApp and Parse::agent are also called directly, which shows their edge cases
 * apart from the order of the rules. The last test feeds in a very long path, bytes that are not
 * UTF-8 and a bare slash. Failed comparisons are printed through PrintTo.
 */
#include <gtest/gtest.h>

#include "Corvane/Parse.h"

using namespace Corvane;
using Parse::GroupID;

namespace Corvane::Parse {
// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the namespace of GroupID; elsewhere the lookup would miss it and the message would lose its
// readable form. The kind is printed as its number, and a missing bundle as "(no bundle)", which
// keeps it apart from a bundle path that is an empty string.
void PrintTo(const GroupID& g, std::ostream* os) {
    *os << "{" << g.key << ", " << g.name << ", kind " << static_cast<int>(g.kind) << ", "
        << g.bundlePath.value_or("(no bundle)") << "}";
}
}  // namespace Corvane::Parse

namespace {

// One row of the rule table: the two arguments of Parse::group and the complete result they must
// give.
struct GroupCase {
    // Also serves as the failure message, so a failing row can be found by its path.
    const char* path;
    // Matters to the pair of virtual machine rows, which share one path and differ in this flag:
    // true gives the "docker" group, false gives "vm". The other rows pass false, so Docker's own
    // paths must be recognised without it.
    bool dockerRunning;
    GroupID expected;
};

// Builds an expected result. Leaving out the last argument states that the group must have no
// bundle path, which is a real expectation and not a gap: the Ollama inside its app expects a
// bundle, the one in /opt/homebrew/bin expects none.
GroupID id(std::string key, std::string name, GroupKind kind, std::optional<std::string> bundle = std::nullopt) {
    return GroupID{std::move(key), std::move(name), kind, std::move(bundle)};
}

}  // namespace

TEST(ParseGroup, RuleTable) {
    // Rows that fit two rules fix the order between them. LM Studio lies in an .app bundle but
    // must come out as llm, not app. /usr/local/bin/gemini must be an agent although
    // /usr/local/bin/node beside it falls to "macos", so agents are tried before the system
    // folders. A new rule placed too early or too late should break one of these rows. Near the
    // end, "/opt/tools/bin/" shows that a trailing slash is ignored and the name is "bin", while
    // an empty path keeps the bare key "exe:" and is shown as "Unknown".
    const GroupCase cases[] = {
        // Simulators win over everything, also inside Xcode's bundle.
        {"/Applications/Xcode.app/Contents/Developer/Applications/Simulator.app/Contents/MacOS/Simulator", false,
         id("simulators", "iOS Simulators", GroupKind::simulators)},
        {"/Users/x/Library/Developer/CoreSimulator/Devices/7A1C/data/Containers/Bundle/Application/1/My.app/My", false,
         id("simulators", "iOS Simulators", GroupKind::simulators)},
        {"/sbin/launchd_sim", false, id("simulators", "iOS Simulators", GroupKind::simulators)},
        {"/Applications/Xcode.app/Contents/Developer/Platforms/iPhoneSimulator.platform/x", false,
         id("simulators", "iOS Simulators", GroupKind::simulators)},
        // Docker Desktop: bundle path only inside the app.
        {"/Applications/Docker.app/Contents/MacOS/com.docker.backend", false,
         id("docker", "Docker", GroupKind::docker, "/Applications/Docker.app")},
        {"/Library/PrivilegedHelperTools/com.docker.vmnetd", false, id("docker", "Docker", GroupKind::docker)},
        // The virtual machine counts as Docker only while Docker runs.
        {"/System/Library/Frameworks/Virtualization.framework/Versions/A/XPCServices/"
         "com.apple.Virtualization.VirtualMachine.xpc/Contents/MacOS/com.apple.Virtualization.VirtualMachine",
         true, id("docker", "Docker", GroupKind::docker)},
        {"/System/Library/Frameworks/Virtualization.framework/Versions/A/XPCServices/"
         "com.apple.Virtualization.VirtualMachine.xpc/Contents/MacOS/com.apple.Virtualization.VirtualMachine",
         false, id("vm", "Virtual machines", GroupKind::process)},
        // Coding agents.
        {"/Users/x/.local/share/claude/versions/1.0/claude", false,
         id("agent:claudecode", "Claude Code", GroupKind::agent)},
        {"/Users/x/.local/share/claude/versions/1.0/helper", false,
         id("agent:claudecode", "Claude Code", GroupKind::agent)},
        {"/opt/homebrew/bin/claude", false, id("agent:claudecode", "Claude Code", GroupKind::agent)},
        {"/Users/x/.claude/local/node_modules/.bin/node", false,
         id("agent:claudecode", "Claude Code", GroupKind::agent)},
        {"/opt/homebrew/bin/Claude", false, id("exe:Claude", "Claude", GroupKind::process)},
        {"/opt/homebrew/bin/codex", false, id("agent:codex", "Codex", GroupKind::agent)},
        {"/opt/homebrew/lib/node_modules/@openai/codex-cli/bin/node", false,
         id("agent:codex", "Codex", GroupKind::agent)},
        {"/usr/local/bin/gemini", false, id("agent:gemini", "Gemini CLI", GroupKind::agent)},
        {"/Users/x/.local/bin/cursor-agent", false, id("agent:cursoragent", "Cursor Agent", GroupKind::agent)},
        // Local models.
        {"/Applications/Ollama.app/Contents/Resources/ollama", false,
         id("llm:ollama", "Ollama", GroupKind::llm, "/Applications/Ollama.app")},
        {"/opt/homebrew/bin/ollama", false, id("llm:ollama", "Ollama", GroupKind::llm)},
        {"/Applications/LM Studio.app/Contents/MacOS/LM Studio", false,
         id("llm:lmstudio", "LM Studio", GroupKind::llm, "/Applications/LM Studio.app")},
        {"/Users/x/.lmstudio/bin/lms", false, id("llm:lmstudio", "LM Studio", GroupKind::llm)},
        {"/opt/homebrew/bin/llama-server", false, id("llm:llamacpp", "llama.cpp", GroupKind::llm)},
        {"/opt/homebrew/bin/llama-cli", false, id("llm:llamacpp", "llama.cpp", GroupKind::llm)},
        // Test browsers come before apps.
        {"/Users/x/Library/Caches/ms-playwright/chromium-1100/chrome-mac/Chromium.app/Contents/MacOS/Chromium", false,
         id("automation", "Test browsers", GroupKind::automation)},
        {"/Users/x/.cache/puppeteer/chrome/mac-1/Google Chrome for Testing.app/Contents/MacOS/x", false,
         id("automation", "Test browsers", GroupKind::automation)},
        {"/tmp/chrome-headless-shell/mac_arm-121/chrome-headless-shell", false,
         id("automation", "Test browsers", GroupKind::automation)},
        {"/home/x/.cache/puppeteer/chrome/linux-121/chrome-linux64/chrome", false,
         id("automation", "Test browsers", GroupKind::automation)},
        // Apps: the outermost bundle, also for nested helpers and macOS's own apps.
        {"/Applications/Google Chrome.app/Contents/Frameworks/Helpers/Renderer.app/Contents/MacOS/Renderer", false,
         id("/Applications/Google Chrome.app", "Google Chrome", GroupKind::app, "/Applications/Google Chrome.app")},
        {"/System/Applications/Mail.app/Contents/MacOS/Mail", false,
         id("/System/Applications/Mail.app", "Mail", GroupKind::app, "/System/Applications/Mail.app")},
        {"/Applications/Foo.app", false, id("/Applications/Foo.app", "Foo", GroupKind::app, "/Applications/Foo.app")},
        // macOS and its background activities.
        {"/System/Library/Frameworks/CoreServices.framework/Support/mds_stores", false,
         id("sys:spotlight", "Spotlight", GroupKind::system)},
        {"/usr/libexec/XProtectScanner", false, id("sys:xprotect", "XProtect", GroupKind::system)},
        {"kernel_task", false, id("sys:kernel", "kernel_task", GroupKind::system)},
        {"/usr/sbin/cfprefsd", false, id("macos", "macOS", GroupKind::system)},
        {"/usr/local/bin/node", false, id("macos", "macOS", GroupKind::system)},
        {"/Library/Apple/System/Library/x", false, id("macos", "macOS", GroupKind::system)},
        // Everything else by executable name.
        {"/opt/homebrew/bin/node", false, id("exe:node", "node", GroupKind::process)},
        {"/opt/tools/bin/", false, id("exe:bin", "bin", GroupKind::process)},
        {"python3", false, id("exe:python3", "python3", GroupKind::process)},
        {"", false, id("exe:", "Unknown", GroupKind::process)},
        // Tests are exact and case-sensitive.
        {"/applications/docker.app/Contents/MacOS/x", false,
         id("/applications/docker.app", "docker", GroupKind::app, "/applications/docker.app")},
    };
    // EXPECT_EQ lets the loop go on after a failure, so one run lists all rows that a changed rule
    // affects.
    for (const auto& c : cases) {
        EXPECT_EQ(Parse::group(c.path, c.dockerRunning), c.expected) << c.path;
    }
}

// The bundle is the part of the path up to the end of the first folder whose name ends in ".app".
TEST(ParseGroup, OutermostApp) {
    EXPECT_EQ(Parse::outermostApp("/Applications/Foo.app"), "/Applications/Foo.app");
    // Two bundles are nested here, and the outer Foo.app must be returned, so that helpers are
    // counted with the app that contains them.
    EXPECT_EQ(Parse::outermostApp("/Applications/Foo.app/Contents/Helpers/Bar.app/Contents/MacOS/Bar"),
              "/Applications/Foo.app");
    EXPECT_EQ(Parse::outermostApp("/usr/bin/top"), std::nullopt);
    // ".app" has to end the path component. "Foo.application" contains those four characters but
    // goes on after them, so a plain substring search would wrongly cut the path at
    // "/Applications/Foo.app".
    EXPECT_EQ(Parse::outermostApp("/Applications/Foo.application/x"), std::nullopt);
    EXPECT_EQ(Parse::outermostApp(""), std::nullopt);
}

TEST(ParseGroup, AgentOnItsOwn) {
    // The executable is called claude-helper, so the match has to come from the claude-code folder
    // above it.
    EXPECT_EQ(Parse::agent("/Users/x/Library/Application Support/Claude/claude-code/2.0/claude-helper"),
              (Parse::Agent{"claudecode", "Claude Code"}));
    // The trailing slash must not hide the last component, which is still "codex".
    EXPECT_EQ(Parse::agent("/usr/local/bin/codex/"), (Parse::Agent{"codex", "Codex"}));
    // An executable name has to match in full: "gemini" is an agent in the table above,
    // "gemini-cli" is not.
    EXPECT_EQ(Parse::agent("/usr/local/bin/gemini-cli"), std::nullopt);
    EXPECT_EQ(Parse::agent(""), std::nullopt);
}

TEST(ParseGroup, HostileInputIsGroupedWithoutFault) {
    // The path becomes "/opt/" followed by 1,048,576 letters, all in one component, so a fixed
    // buffer or a length limit for names would show up here.
    std::string longPath(1 << 20, 'a');
    longPath.insert(0, "/opt/");
    auto g = Parse::group(longPath, false);
    EXPECT_EQ(g.kind, GroupKind::process);
    // The key is "exe:" plus the complete name: 4 + 1,048,576 = 1,048,580 bytes, which proves that
    // nothing was cut off.
    EXPECT_EQ(g.key.size(), 4 + (1u << 20));
    // Bytes that are not UTF-8 pass through untouched.
    EXPECT_EQ(Parse::group("/opt/\xff\xfe", false).key, "exe:\xff\xfe");
    // A path of nothing but a slash has no last component to name it, so the slash itself stands
    // in. The key thus differs from the bare "exe:" of an empty path.
    EXPECT_EQ(Parse::group("/", false).key, "exe:/");
}
