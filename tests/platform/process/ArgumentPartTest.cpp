// The argument part of the running program's command line, which the start-up reads
// its switches from.
#include "platform/process/ArgumentPart.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/process/Process.h"

namespace relaydesk::process {
namespace {

TEST(ArgumentPart, TextAfterTheProgramWordKeepsQuotesAndBlanks) {
    struct Case {
        const char* line;
        const char* after;
    };
    const Case cases[] = {
        {"relaydesk.exe", ""},
        {"relaydesk.exe /U", "/U"},
        {"relaydesk.exe   /U  /I", "/U  /I"},
        {"relaydesk.exe\t/u ", "/u "},
        {"  relaydesk.exe /i", "/i"},
        {R"("C:\Quill mark\relaydesk.exe" "/a b" /U)", R"("/a b" /U)"},
        {R"("C:\Quill mark\relaydesk.exe"MODE=u)", "MODE=u"},
        {R"("C:\Quill mark\relaydesk.exe)", ""},  // no closing quote: all of it is the program
        {R"(C:\Quill"mark\relaydesk.exe /U)", "/U"},  // a quote inside an unquoted word
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(TextAfterProgram(c.line), c.after) << c.line;
}

#ifdef _WIN32
// The line this test was started with, after its program word, holds the arguments
// the C runtime split into argv[1] on (ctest passes the test's filter).
TEST(ArgumentPart, OnWindowsIsTheCommandLineAfterTheProgram) {
    std::vector<std::string> runtimeArguments(__argv + 1, __argv + __argc);
    EXPECT_EQ(SplitArguments(ArgumentPart(0, nullptr)), runtimeArguments);
}
#else
TEST(ArgumentPart, OnLinuxJoinsTheArgumentsWithSingleSpaces) {
    const char* none[] = {"relaydesk"};
    EXPECT_EQ(ArgumentPart(1, none), "");
    const char* words[] = {"relaydesk", "/U", "", "MODE=i", "a b"};
    EXPECT_EQ(ArgumentPart(5, words), "/U  MODE=i a b");
    const char* empty[] = {"relaydesk", ""};
    EXPECT_EQ(ArgumentPart(2, empty), "");
}
#endif

}  // namespace
}  // namespace relaydesk::process
