/*
 * Checks the plain C++ logic behind the settings views, without loading any QML: the login switch
 * and version line, the setup snippets built around the program's path, and the button label that
 * turns to "Copied" after a press. Snippets are compared as exact text, and the JSON one is also
 * parsed.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QFileInfo>

#include "Quendle/views/Settings.h"

using namespace Quendle::Settings;

TEST(SettingsPanel, LoginSwitchAndVersion) {
    // A single true argument in either position gives true; two false ones give false.
    EXPECT_TRUE(loginShownOnAppear(true, false));
    EXPECT_TRUE(loginShownOnAppear(false, true));
    EXPECT_FALSE(loginShownOnAppear(false, false));
    // The version is appended as it is, so an empty one leaves the trailing space.
    EXPECT_EQ(versionLine(""), "Quendle ");
    EXPECT_EQ(versionLine("0.1"), "Quendle 0.1");
}

TEST(AgentCard, SetupsInOrderWithThePathUnchanged) {
    const std::string exe = "/Applications/Quendle.app/Contents/MacOS/Quendle";
    const auto s = setups(exe);
    // Stops the test on a wrong count, since the indexing below would read past the end.
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0], (Quendle::Settings::Setup{"Claude Code", "claude mcp add quendle -- \"" + exe + "\" mcp"}));
    EXPECT_EQ(s[1], (Quendle::Settings::Setup{"Codex", "codex mcp add quendle -- \"" + exe + "\" mcp"}));
    EXPECT_EQ(s[2].name, "JSON");
    EXPECT_EQ(s[2].text,
              "{\n  \"mcpServers\": {\n    \"quendle\": { \"command\": \"" + exe + "\", \"args\": [\"mcp\"] }\n  }\n}");
    const auto json = nlohmann::json::parse(s[2].text);
    ASSERT_EQ(json.size(), 1u);
    ASSERT_EQ(json["mcpServers"].size(), 1u);
    EXPECT_EQ(json["mcpServers"]["quendle"]["command"], exe);
    EXPECT_EQ(json["mcpServers"]["quendle"]["args"], nlohmann::json::array({"mcp"}));
    // Inserted without escaping, whatever it holds.
    EXPECT_EQ(setups("/a b/\"q\"")[1].text, "codex mcp add quendle -- \"/a b/\"q\"\" mcp");
    // The path in the snippets is this very program's (here the test's own), not a stand-in.
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    // canonicalFilePath() is empty for a file that doesn't exist, and two empty strings would make
    // the next comparison pass without proving anything.
    ASSERT_FALSE(self.isEmpty());
    EXPECT_EQ(QFileInfo(QString::fromStdString(executablePath())).canonicalFilePath().toStdString(),
              self.toStdString());
    // Ties the test to its executable name: renaming the test_views binary breaks this line.
    EXPECT_TRUE(QString::fromStdString(executablePath()).endsWith("/test_views"));
    EXPECT_EQ(tooltip("JSON"), "For Claude Desktop, Cursor and other apps with an MCP settings file");
    EXPECT_EQ(tooltip("Codex"), "Paste this in Terminal");
    EXPECT_EQ(tooltip("Claude Code"), "Paste this in Terminal");
}

TEST(AgentCard, CopiedIsClearedOnlyByItsOwnReset) {
    Copied c;
    EXPECT_EQ(c.title("Codex"), "Codex");
    // Codex, then Claude Code a second later: the Codex reset clears nothing.
    const auto codex = c.press("Codex");
    EXPECT_EQ(c.title("Codex"), "Copied");
    const auto claude = c.press("Claude Code");
    EXPECT_EQ(c.title("Codex"), "Codex");
    EXPECT_EQ(c.title("Claude Code"), "Copied");
    c.expire(codex);
    EXPECT_EQ(c.name(), "Claude Code");
    c.expire(claude);
    EXPECT_EQ(c.name(), std::nullopt);

    // The same button twice: the first reset clears it (two seconds after the first press).
    const auto first = c.press("JSON");
    const auto second = c.press("JSON");
    // The second press is the later one, yet the first reset still clears it, so pressing again
    // doesn't prolong the label.
    c.expire(first);
    EXPECT_EQ(c.title("JSON"), "JSON");
    c.expire(second);
    c.expire(second);  // a reset runs once
    EXPECT_EQ(c.name(), std::nullopt);
}
