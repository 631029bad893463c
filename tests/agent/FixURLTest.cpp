// Reading a fix URL as the app receives it: its scheme and host, its query items, the req's UUID.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "Quendle/core/agent/AgentRequests.h"
#include "Quendle/core/agent/FixURL.h"

namespace Requests = Quendle::AgentRequests;

namespace {

// Stands in as the req when a URL is built below; it has the 8-4-4-4-12 hex form that isUUID
// accepts.
const std::string kReq = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";

}  // namespace

// Case matters in both scheme and host, while a user, port, path or fragment around the host
// changes nothing.
TEST(FixURLs, SchemeAndHostAreComparedExactly) {
    const std::pair<std::string, bool> cases[] = {
        {"quendle://fix?id=a", true},
        {"quendle://fix", true},
        {"quendle://user@fix:8080/path?x#frag", true},
        {"quendle://Fix?id=a", false},
        {"Quendle://fix?id=a", false},
        {"quendlex://fix?id=a", false},
        {"https://fix?id=a", false},
        {"quendle:fix?id=a", false},  // no host
        {"//fix?id=a", false},        // no scheme
        {"quendle://fixes?id=a", false},
        {"quendle://fix?id=a b", false},  // not a URL
        {"", false},
    };
    for (const auto& [url, expected] : cases) EXPECT_EQ(Requests::isFixURL(url), expected) << url;
}

TEST(FixURLs, QueryItemsDecodeAndTheFirstOfRepeatedNamesWins) {
    auto q =
        Requests::queryItems("quendle://fix?id=first&id=second&by=A%20B%26C%3D%2B&flag&reason=caf%C3%A9+x#id=frag");
    // The id in the fragment is no query item, so neither it nor the repeated id adds to the four
    // entries.
    EXPECT_EQ(q["id"], "first");
    EXPECT_EQ(q["by"], "A B&C=+");
    EXPECT_EQ(q["flag"], "");
    // A literal plus stays a plus; only percent escapes are decoded.
    EXPECT_EQ(q["reason"], "café+x");
    EXPECT_EQ(q.size(), 4u);
    // What the agents' side builds arrives unchanged.
    const std::string odd = "a & b = c + d / é ✓ %41";
    // The %41 in the text must be escaped when built and decoded just once: a second decoding
    // would turn it into A.
    auto built = Requests::queryItems(*Requests::fixURL(odd, odd, kReq, "t", odd));
    EXPECT_EQ(built["id"], odd);
    EXPECT_EQ(built["by"], odd);
    EXPECT_EQ(built["reason"], odd);
    // One malformed escape or a byte that isn't UTF-8 empties the whole result, not just that
    // item.
    EXPECT_TRUE(Requests::queryItems("quendle://fix?id=%zz").empty());
    EXPECT_TRUE(Requests::queryItems("quendle://fix?id=\xff").empty());

    for (const char* uuid : {"3F2504E0-4F89-41D3-9A0C-0305E82C3301", "3f2504e0-4f89-41d3-9a0c-0305e82c3301"})
        EXPECT_TRUE(Requests::isUUID(uuid)) << uuid;
    // The req names the answer file, so a path must fail. The fifth has 36 characters but
    // misplaced hyphens.
    for (const char* bad :
         {"", "../../etc/passwd", "3F2504E0-4F89-41D3-9A0C-0305E82C330", "3F2504E0-4F89-41D3-9A0C-0305E82C33011",
          "3F2504E04F89-41D3-9A0C-0305E82C3301-", "3F2504E0-4F89-41D3-9A0C-0305E82C330G"})
        EXPECT_FALSE(Requests::isUUID(bad)) << bad;
}
