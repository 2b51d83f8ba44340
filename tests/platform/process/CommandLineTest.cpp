#include <gtest/gtest.h>

#include "platform/process/Process.h"

namespace relaydesk::process {
namespace {

using Words = std::vector<std::string>;

TEST(SplitCommandLine, WindowsQuotingRules) {
    struct Case {
        const char* line;
        Words words;
    };
    const Case cases[] = {
        {R"(prog a b)", {"prog", "a", "b"}},
        {"  prog \t a   b  ", {"prog", "a", "b"}},
        {R"(prog "a b" c)", {"prog", "a b", "c"}},
        {R"(prog a\"b)", {"prog", "a\"b"}},
        {R"(prog "a\"b")", {"prog", "a\"b"}},
        {R"(prog "" x "")", {"prog", "", "x", ""}},
        {R"(prog a\\b c\d\)", {"prog", R"(a\\b)", R"(c\d\)"}},
        {R"(prog "ab\"c" "\\" d)", {"prog", "ab\"c", "\\", "d"}},
        {R"(prog a\\\b d"e f"g h)", {"prog", R"(a\\\b)", "de fg", "h"}},
        {R"(prog a\\\"b c d)", {"prog", R"(a\"b)", "c", "d"}},
        {R"(prog a\\\\"b c" d e)", {"prog", R"(a\\b c)", "d", "e"}},
        {R"(prog "a"b"c d"e)", {"prog", "abc de"}},
        {R"(prog "a b c"")", {"prog", "a b c\""}},
        {R"(prog """CallMeIshmael"""  b  c)", {"prog", "\"CallMeIshmael\"", "b", "c"}},
        {R"(prog """Call Me Ishmael""")", {"prog", "\"Call", "Me", "Ishmael\""}},
        {R"(prog "open to the end)", {"prog", "open to the end"}},
        {R"(prog a")", {"prog", "a"}},
        // The program word is taken whole: no escapes, quotes only around it.
        {R"("C:\Program Files\x\" y)", {R"(C:\Program Files\x\)", "y"}},
        {R"("/opt/my tool"next arg)", {"/opt/my tool", "next", "arg"}},
        {R"(pro\"g a)", {R"(pro\"g)", "a"}},
        {"/u/QMDB.exe /u FILE=Upgrade.sql", {"/u/QMDB.exe", "/u", "FILE=Upgrade.sql"}},
        {"", {}},
        {"   ", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;
    }
}

}  // namespace
}  // namespace relaydesk::process
