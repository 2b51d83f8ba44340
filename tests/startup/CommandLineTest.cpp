#include "startup/CommandLine.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/startup/SeenBoxes.h"

namespace relaydesk {
namespace {

struct CommandLineCase {
    std::string commandLine;
    std::vector<CommandArg> entries;
    std::int16_t mode;
};

void PrintTo(const CommandLineCase& c, std::ostream* out) { *out << "\"" << c.commandLine << "\""; }

class StartupCommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(StartupCommandLineTest, EntriesAndMode) {
    const auto& c = GetParam();
    testing::BoxRecorder ui;
    registry::RegistryStore store("/nonexistent");  // never opened: nothing here reads it
    Application app(store, ui, "/nonexistent");
    app.CommandLine = c.commandLine;
    if (!app.CommandLine.empty()) ParseCommandLine(app);
    EXPECT_EQ(app.CommandArgs, c.entries);
    EXPECT_EQ(GetMode(app), c.mode);
    EXPECT_TRUE(ui.seen.empty());
}

const CommandArg kEmpty{"", ""};

INSTANTIATE_TEST_SUITE_P(
    Words, StartupCommandLineTest,
    ::testing::Values(
        // One word each.
        CommandLineCase{"/I", {{"I", "I"}}, 1},
        CommandLineCase{"/i", {{"i", "i"}}, 2},
        CommandLineCase{"/U", {{"U", "U"}}, 3},
        CommandLineCase{"/u", {{"u", "u"}}, 3},
        CommandLineCase{"/Uxyz", {{"U", "xyz"}}, 1},
        CommandLineCase{"/Ux", {{"U", "x"}}, 1},
        CommandLineCase{"/U=1", {{"/U", "1"}}, 1},
        CommandLineCase{"MODE=u", {{"MODE", "u"}}, 3},
        CommandLineCase{"MODE=U", {{"MODE", "U"}}, 3},
        CommandLineCase{"a=b=U", {{"a", "U"}}, 3},
        CommandLineCase{"x=I", {{"x", "I"}}, 1},
        CommandLineCase{"/y=i", {{"/y", "i"}}, 2},
        CommandLineCase{"=", {{"", ""}}, 1},
        CommandLineCase{"/", {{"/", ""}}, 1},
        CommandLineCase{"I/", {{"I/", ""}}, 1},
        CommandLineCase{"//", {{"//", ""}}, 1},
        CommandLineCase{"ab/", {{"", "/"}}, 1},
        CommandLineCase{"x/U", {{"U", "U"}}, 3},
        CommandLineCase{"I", {}, 1},
        CommandLineCase{"-U", {}, 1},
        CommandLineCase{"\"/U\"", {{"U", "U\""}}, 1},
        // Several words: the first entry with a mode value decides.
        CommandLineCase{"", {}, 1},
        CommandLineCase{"/I /U", {{"I", "I"}, {"U", "U"}}, 1},
        CommandLineCase{"/x /U", {{"x", "x"}, {"U", "U"}}, 3},
        CommandLineCase{"abc def", {}, 1},
        CommandLineCase{"/U  /I", {{"U", "U"}, kEmpty, {"I", "I"}}, 3},
        CommandLineCase{"abc /i", {kEmpty, {"i", "i"}}, 2},
        CommandLineCase{"abc def /i ghi", {kEmpty, kEmpty, {"i", "i"}}, 2},
        CommandLineCase{" /u", {kEmpty, {"u", "u"}}, 3},
        CommandLineCase{"/u ", {{"u", "u"}}, 3},
        CommandLineCase{"\"/a b\" /U", {{"a", "a"}, kEmpty, {"U", "U"}}, 3}));

}  // namespace
}  // namespace relaydesk
