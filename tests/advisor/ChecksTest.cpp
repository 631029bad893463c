// The advisor's pure texts and checks: instructions, numbers, vetting, quantities, topics and culprits.

#include <gtest/gtest.h>

#include "Corvane/Advisor.h"
#include "Corvane/Text.h"

using namespace Corvane;
using Numbers = std::set<std::string>;

// Comparing against the full literal means that any rewording of the instructions has to be
// repeated here on purpose. The facts come later, through the prompt, so this text stays the same
// whatever the Mac is doing.
TEST(AdvisorTexts, InstructionsAndPrompt) {
    const std::string expected =
        "You write for a small Mac utility that tells a busy person why their Mac is slow and what to do. Write plain, "
        "calm, complete sentences, like a helpful friend who knows computers. Use only the measurements given. Never "
        "invent, estimate or round numbers. Pick recommendations by their letter, and only ones that would really "
        "help. Say the Mac is fine only when there is nothing to do. If it is busy, say what is keeping it busy. If it "
        "is struggling, say plainly what is wrong. Swap left over from earlier is not a reason to call the Mac slow; a "
        "restart clears it. No colons, no dashes between clauses, no emoji, no exclamation marks.\n"
        "Good headlines look like these:\n"
        "Out of memory. Simulators and Docker are the cause.\n"
        "A script is holding most of your memory.\n"
        "Your CPU is busy. Xcode is doing most of the work.";
    EXPECT_EQ(Advisor::instructions(), expected);
    // Bytes and user-perceived characters both come to 807, so each character takes a single byte.
    // A curly quote or a long dash slipping into the text would push the two counts apart.
    EXPECT_EQ(Advisor::instructions().size(), 807u);
    EXPECT_EQ(Text::characterCount(Advisor::instructions()), 807u);
    // The facts come first, then a blank line, then the request. The limit of 3 named here is the
    // same one that merging enforces on the picks.
    EXPECT_EQ(Advisor::prompt("F"), "F\n\nWrite the headline and pick up to 3 recommendations from the list.");
}

// Numbers are kept as the text that was written, not as values, so "3.20" and "3.2" are different
// entries. In "v2.5.1" the scan takes "2.5" with its one decimal point and then starts again at
// "1". A comma splits a number, and a full stop with no digit after it is left out.
TEST(AdvisorTexts, NumbersAsWritten) {
    struct Case {
        const char* text;
        Numbers expected;
    };
    const Case cases[] = {
        {"3.2 GB of 16 GB since 2025", {"3.2", "16", "2025"}},
        {"3.20 stays", {"3.20"}},
        {"1,024 files", {"1", "024"}},
        {"version v2.5.1", {"2.5", "1"}},
        {"ends in 5.", {"5"}},
        {"no digits here", {}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Advisor::numbers(c.text), c.expected) << c.text;
}

// Lengths are counted the way a reader sees them, which is what the headline limit relies on. The
// thumbs up with its skin tone is two code points and eight bytes but one character. Flags are
// built from pairs of regional letters, so four of them in a row make two.
TEST(AdvisorTexts, CharactersAreGraphemeClusters) {
    EXPECT_EQ(Text::characterCount(""), 0u);
    EXPECT_EQ(Text::characterCount("e\u0301"), 1u);                                   // e + combining acute
    EXPECT_EQ(Text::characterCount("\U0001F44D\U0001F3FD!"), 2u);                     // thumbs up + skin tone, "!"
    EXPECT_EQ(Text::characterCount("\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7"), 2u);  // two flags
    // Lowercasing has to reach past ASCII, or an app name with a capital accented letter would not
    // match the same name in lower case.
    EXPECT_EQ(Text::lowercased("ÉCOLE Two"), "école two");
}

TEST(AdvisorTexts, TheCharactersOfATextAreTheClustersItCounts) {
    using Pieces = std::vector<std::string>;
    // Each pair holds a text and the pieces expected from it, in order. Bytes that are not UTF-8
    // stand alone, and a combining mark after such a byte starts its own piece instead of joining
    // it, so no byte is lost.
    const std::pair<std::string, Pieces> cases[] = {
        {"", {}},
        {"ae\u0301\u0300 x", {"a", "e\u0301\u0300", " ", "x"}},                      // marks stay on their letter
        {"\U0001F1E9\U0001F1EA\U0001F1EB", {"\U0001F1E9\U0001F1EA", "\U0001F1EB"}},  // a flag, then half of one
        {"\U0001F469\u200D\U0001F467!", {"\U0001F469\u200D\U0001F467", "!"}},        // a joined emoji
        {"a\r\nb", {"a", "\r\n", "b"}},                                              // a line break is one
        {"x\xFF\xFE\u0301", {"x", "\xFF", "\xFE", "\u0301"}},                        // bytes that are not UTF-8
    };
    for (const auto& [text, pieces] : cases) {
        // The pieces are views that own no text, so the string they were cut from has to outlive
        // them. They are copied into strings before the comparison.
        const std::vector<std::string_view> split = Text::characters(text);
        EXPECT_EQ(Pieces(split.begin(), split.end()), pieces) << text;
        EXPECT_EQ(split.size(), Text::characterCount(text)) << text;
    }
    EXPECT_TRUE(Text::isMark(0x0301) && Text::isMark(0x0903) && Text::isMark(0x20DD));  // Mn, Mc, Me
    // The value -1 is no code point at all, and both classifiers must answer false for it.
    EXPECT_FALSE(Text::isMark('e') || Text::isMark(-1));
    EXPECT_TRUE(Text::isSeparator(' ') && Text::isSeparator(0x00A0) && Text::isSeparator(0x2028));
    // A tab is a control character and U+200B is a format character, so neither is in the
    // separator categories, although both are often thought of as blanks.
    EXPECT_FALSE(Text::isSeparator('\t') || Text::isSeparator(0x200B) || Text::isSeparator(-1));
}

// Vetting repairs what is only untidy and gives up on what could mislead. Spaced or unspaced long
// dashes become a comma, while a short dash between digits becomes a hyphen. A colon, a number
// outside the allowed set or a number word such as "two", "half" or "twice" rejects the whole
// text. "One" is let through. "8.0" fails although "8" is allowed, because numbers are compared as
// text.
TEST(AdvisorVet, TidiesAndRejects) {
    const Numbers allowed{"8", "5", "2.1", "16"};
    struct Case {
        std::string text;
        // An empty optional means that the text was rejected, so the caller needs a headline from
        // elsewhere. Text that is empty once quotes and blanks are stripped counts as rejected
        // too.
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"Out of memory \u2014 Docker is the cause", "Out of memory, Docker is the cause."},
        {"Out of memory\u2014Docker is the cause.", "Out of memory, Docker is the cause."},
        {"Mail \u2013 Slack are open", "Mail, Slack are open."},
        {"Pages 5\u20138 are open", "Pages 5-8 are open."},
        {"**Docker** holds_memory", "Docker holds memory."},
        {"Docker\nis   the  cause", "Docker is the cause."},
        {"\"Docker is the cause\"\n", "Docker is the cause."},
        {"\u00A0 Docker is the cause. \t", "Docker is the cause."},
        {"Is Docker the cause?", "Is Docker the cause?"},
        {"Docker is the cause!", "Docker is the cause!"},
        {"Memory is tight;", "Memory is tight;."},  // only ".", "!" and "?" end a sentence
        {"Docker is the cause,", "Docker is the cause,."},
        {"\" \n \"", std::nullopt},
        {"", std::nullopt},
        {"Out of memory: Docker is the cause.", std::nullopt},
        {"Docker holds 8 GB.", "Docker holds 8 GB."},
        {"Docker holds 8.0 GB.", std::nullopt},
        {"Docker holds 3 GB.", std::nullopt},
        {"Two apps hold your memory.", std::nullopt},
        {"Half of your memory is in use.", std::nullopt},
        {"Docker uses TWICE the memory.", std::nullopt},
        {"One app holds your memory.", "One app holds your memory."},
        // Whole words only: "network", "often", "tent" and "halfway" hold number words inside them.
        {"The network is often busy at the tent halfway.", "The network is often busy at the tent halfway."},
    };
    for (const auto& c : cases) EXPECT_EQ(Advisor::vet(c.text, allowed, 120), c.expected) << c.text;
}

TEST(AdvisorVet, LengthInUserPerceivedCharacters) {
    // 119 characters and a full stop make 120; the accents are combining marks, two bytes each.
    std::string body;
    // The loop makes 60 plain letters and 59 accented ones of three bytes each, 237 bytes in all.
    // A limit counted in bytes would reject this text.
    for (int i = 0; i < 119; ++i) body += (i % 2) ? "e\u0301" : "a";
    EXPECT_EQ(Advisor::vet(body, {}, 120), body + ".");
    EXPECT_EQ(Advisor::vet(body + ".", {}, 120), body + ".");
    // Here the extra letter and the full stop are both part of the text, which makes 121
    // characters.
    EXPECT_EQ(Advisor::vet(body + "a.", {}, 120), std::nullopt);
    // Tidying comes first: an em dash of one character becomes two.
    std::string dashed(118, 'a');
    // As written this is 118 + 1 + 1 = 120 characters, but the dash turns into a comma and a
    // blank, giving 121. The next check starts one letter shorter and lands on exactly 120.
    EXPECT_EQ(Advisor::vet(dashed + "\u2014b", {}, 120), std::nullopt);
    EXPECT_EQ(Advisor::vet(dashed.substr(1) + "\u2014b", {}, 120), dashed.substr(1) + ", b.");
}

// This check catches a right number with a wrong unit, which a comparison of bare numbers lets
// pass. The facts contain a 5 and a 16, but only as "5 GB" and "16 GB", so "5%" and "16 MB" fail.
// At most one blank may stand between number and unit. Anything that is not recognised as a
// quantity is not checked, so a headline without any passes.
TEST(AdvisorChecks, QuantitiesMatchInCanonicalForm) {
    const std::string facts = "Memory: 8 GB used of 16 GB. CPU: 12% busy. Disk: 5 GB free.";
    struct Case {
        const char* headline;
        bool expected;
    };
    const Case cases[] = {
        {"Docker holds 8GB.", true},
        {"Docker holds 8 GB.", true},
        {"Your CPU is 12 % busy.", true},
        {"Your CPU is 5% busy.", false},
        {"Docker holds 16 MB.", false},
        {"Docker holds 8\u00A0GB.", true},  // no-break and narrow no-break spaces are white space too
        {"Docker holds 16\u202FMB.", false},
        {"Docker holds 16\u2009\u2009MB.", true},  // two blanks: no quantity
        {"Docker holds 8\n\nGB.", true},           // two blanks: no quantity at all
        {"Docker holds 8 gb.", true},              // units are case-sensitive: no quantity
        {"Nothing measured here.", true},
    };
    for (const auto& c : cases) EXPECT_EQ(Advisor::quantitiesMatch(c.headline, facts), c.expected) << c.headline;
}

// Topics come from a search for keywords in any letter case, and one text can have several. In the
// swap example, " gb" brings in memory and the word itself brings in swap.
TEST(AdvisorChecks, TopicsBySubstring) {
    struct Case {
        const char* text;
        std::set<std::string> expected;
    };
    const Case cases[] = {
        {"Running low on memory. Docker is the cause.", {"memory"}},
        {"Docker holds 8 GB", {"memory"}},
        {"Your CPU is 90% busy.", {"cpu"}},
        {"Almost out of DISK SPACE.", {"disk"}},
        {"A restart would clear 6 GB of swap.", {"memory", "swap"}},
        {"Your Mac is hot and has slowed itself down.", {"heat"}},
        {"Safari is the cause.", {}},
        {"A program is stuck.", {"memory"}},  // keywords are substrings: "ram"
        {"The rugby game is on.", {}},        // " gb" only after a blank, as in "8 GB"
    };
    for (const auto& c : cases) EXPECT_EQ(Advisor::topics(c.text), c.expected) << c.text;
}

// The two halves of this check differ in strictness. The apps named must be exactly those of the
// draft, here Docker alone, while the topics may be fewer than the draft's but never new. Letter
// case does not matter, and the repeated "Docker" in the list changes nothing.
TEST(AdvisorChecks, SameCulprits) {
    const std::vector<std::string> names{"Google Chrome", "Safari", "Docker", "simulator", "Docker"};
    const std::string draft = "Running low on memory. Docker is the cause.";
    struct Case {
        const char* headline;
        bool expected;
    };
    const Case cases[] = {
        {"Docker is using most of your memory.", true},
        {"DOCKER holds your memory.", true},
        {"Docker is the cause.", true},                       // a topic left out
        {"Safari is using most of your memory.", false},      // another culprit
        {"Docker and Safari are using your memory.", false},  // one culprit too many
        {"Your memory is low.", false},                       // the culprit left out
        {"Docker fills your memory and your disk.", false},   // a new topic
    };
    for (const auto& c : cases) EXPECT_EQ(Advisor::sameCulprits(c.headline, draft, names), c.expected) << c.headline;
}

// Very short names would turn up inside ordinary words when a headline is searched for culprits.
// Length is counted in characters, so two accented letters of six bytes are dropped while the
// three of "été" stay. Order and duplicates are kept, and the two fixed names are added at the
// end.
TEST(AdvisorFacts, NamesKeepLongerThanTwoCharacters) {
    Snapshot s;
    for (const char* name : {"X", "vm", "Zen", "e\u0301e\u0301", "\u00E9t\u00E9", "Safari", "Zen"})
        s.groups.push_back(AppGroup("k", name, GroupKind::app, std::nullopt, 0, 0, 1));
    EXPECT_EQ(Advisor::names(s),
              (std::vector<std::string>{"Zen", "\u00E9t\u00E9", "Safari", "Zen", "simulator", "Docker"}));
}

// The signature joins the health as a number, two flags and an id=impact pair for each finding.
// Titles are left out, so rewording one does not alter it.
TEST(AdvisorFacts, SignatureOfFirstSixFindings) {
    auto finding = [](std::string id, std::string impact) {
        Finding f;
        f.id = std::move(id);
        f.impact = std::move(impact);
        f.title = "ignored";
        return f;
    };
    Assessment a;
    a.health = Health::struggling;
    a.memoryStrained = true;
    a.memorySevere = true;
    a.cpuBusy = true;
    a.findings = {finding("simulators", "6.1 GB"), finding("docker", "3 GB")};
    EXPECT_EQ(Advisor::signature(a), "2|true|true|simulators=6.1 GB|docker=3 GB");

    // Six more findings make eight, and app:6 and app:7 fall past the limit of six. The restart is
    // kept apart from the findings and is still added at the end.
    for (int i = 2; i < 8; ++i) a.findings.push_back(finding("app:" + std::to_string(i), std::to_string(i) + " GB"));
    a.restart = finding("restart", "4.3 GB");
    EXPECT_EQ(Advisor::signature(a),
              "2|true|true|simulators=6.1 GB|docker=3 GB|app:2=2 GB|app:3=3 GB|app:4=4 GB|app:5=5 GB|restart=4.3 GB");

    // With no findings and no restart the text ends after the flags, without a trailing bar.
    Assessment calm;
    EXPECT_EQ(Advisor::signature(calm), "0|false|false");
}
