#include <optional>
#include <gtest/gtest.h>

#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/process/Process.h"
#include "tests/platform/process/StartedProgramTraces.h"
#include "tests/support/TempDir.h"

namespace relaydesk::process {
namespace {

using relaydesk::testing::TempDir;
using testing::ArgumentCases;
using testing::readFile;
using testing::recorded;
using testing::waitForFile;
using testing::Words;
using Clock = std::chrono::steady_clock;

void writeFile(const std::string& path, const std::string& content, mode_t mode) {
    std::ofstream(path, std::ios::binary) << content;
    ::chmod(path.c_str(), mode);
}

// A script that records its arguments, NUL-terminated, in `record`.
std::string recorder(const std::string& record) {
    return "#!/bin/sh\n: > '" + record + "'\nfor a in \"$@\"; do printf '%s\\0' \"$a\" >> '" + record + "'; done\n";
}

// True when this process has no child left, running or ended.
bool noChildren() { return ::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD; }

mode_t modeOf(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

class ProcessTest : public ::testing::Test {
protected:
    TempDir program;  // the program's directory
    std::string record = program.file("args.out");
};

TEST_F(ProcessTest, RunAndWaitPassesArgumentsByWindowsRules) {
    writeFile(program.file("Record.exe"), recorder(record), 0755);
    for (const auto& c : ArgumentCases(program.file("Record.exe"))) {
        std::filesystem::remove(record);
        EXPECT_TRUE(RunAndWait(c.line, program.path())) << c.line;
        EXPECT_EQ(recorded(record), c.arguments) << c.line;
    }
    EXPECT_TRUE(noChildren());
}

TEST_F(ProcessTest, RunAndWaitGivesTheExitStatus) {
    struct Case {
        const char* script;
        std::optional<int> status;
    };
    const Case cases[] = {
        {"exit 0", 0},
        {"exit 3", 3},
        {"exit 255", 255},
        {"kill -KILL $$", 128 + 9},
    };
    int polls = 0;
    for (const Case& c : cases) {
        writeFile(program.file("Exit.exe"), std::string("#!/bin/sh\nsleep 0.1\n") + c.script + "\n", 0755);
        EXPECT_EQ(RunAndWait("Exit.exe", program.path()), c.status) << c.script;
        // The same through the wait that polls between calls of its hook.
        EXPECT_EQ(RunAndWait("Exit.exe", program.path(), [&] { ++polls; }), c.status) << c.script;
    }
    EXPECT_GE(polls, 4) << "the hook is called while the program runs";
    EXPECT_EQ(RunAndWait("Missing.exe", program.path()), std::nullopt);
    EXPECT_TRUE(noChildren());
}

TEST_F(ProcessTest, RunAndWaitReturnsOnlyWhenTheProgramHasEnded) {
    writeFile(program.file("Slow.exe"), "#!/bin/sh\nsleep 2\necho done > '" + program.file("done") + "'\n", 0755);
    auto begin = Clock::now();
    EXPECT_TRUE(RunAndWait(program.file("Slow.exe"), program.path()));
    EXPECT_GE(Clock::now() - begin, std::chrono::milliseconds(1900));
    EXPECT_EQ(readFile(program.file("done")), "done\n");
    EXPECT_TRUE(noChildren());
}

TEST_F(ProcessTest, AWaitWhoseHookRaisesLeavesTheProgramRunningAndReapsItLater) {
    struct Stop {};
    writeFile(program.file("Slow.exe"), "#!/bin/sh\nsleep 0.5\necho done > '" + program.file("done") + "'\n", 0755);
    int polls = 0;
    EXPECT_THROW(RunAndWait("Slow.exe", program.path(),
                            [&] {
                                if (++polls == 3) throw Stop{};
                            }),
                 Stop);
    EXPECT_EQ(readFile(program.file("done")), "") << "the wait ended with its hook, before the program";
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    EXPECT_EQ(readFile(program.file("done")), "done\n") << "the program was not stopped";
    // The next program started reaps it.
    writeFile(program.file("Quick.exe"), "#!/bin/sh\nexit 0\n", 0755);
    EXPECT_EQ(RunAndWait("Quick.exe", program.path()), 0);
    EXPECT_TRUE(noChildren());
}

TEST_F(ProcessTest, AQuotedProgramPathIsNeverTakenForAShorterFile) {
    std::filesystem::create_directory(program.file("Quill mark"));
    const std::string tool = program.file("Quill mark/QMDB.exe");
    writeFile(tool, recorder(record), 0755);
    writeFile(program.file("Quill"), recorder(program.file("wrong.out")), 0755);
    EXPECT_EQ(QuoteProgram(tool), "\"" + tool + "\"");
    EXPECT_EQ(QuoteProgram(program.file("QMDB.exe")), program.file("QMDB.exe")) << "no blank: as it is";
    EXPECT_EQ(RunAndWait(QuoteProgram(tool) + " /u FILE=Upgrade.sql", program.path()), 0);
    EXPECT_EQ(recorded(record), (Words{"/u", "FILE=Upgrade.sql"}));
    EXPECT_EQ(readFile(program.file("wrong.out")), "");
}

TEST_F(ProcessTest, AProgramThatCannotBeStartedReturnsFalse) {
    TempDir elsewhere;
    writeFile(program.file("Garbage.exe"), "MZ\x90\x00 not a Linux program", 0755);
    std::filesystem::create_directory(program.file("Folder.exe"));
    writeFile(elsewhere.file("Plain.exe"), "#!/bin/sh\nexit 0\n", 0644);
    const std::string lines[] = {
        "Missing.exe",
        program.file("Missing.exe") + " arg",
        "\"" + program.file("Missing.exe") + "\"",
        "Garbage.exe",
        "Folder.exe",
        elsewhere.file("Plain.exe"),
        "",
        "   ",
    };
    for (const std::string& line : lines) {
        EXPECT_FALSE(RunAndWait(line, program.path())) << line;
        EXPECT_FALSE(StartDetached(line, program.path())) << line;
    }
    EXPECT_EQ(modeOf(elsewhere.file("Plain.exe")), 0644u) << "only the program's own files get the execute bit";
    EXPECT_TRUE(noChildren());
}

TEST_F(ProcessTest, UnquotedProgramPathWithSpacesIsFoundWordByWord) {
    std::filesystem::create_directory(program.file("Program Files"));
    std::string tool = program.file("Program Files/My Tool.exe");
    writeFile(tool, recorder(record), 0755);
    EXPECT_TRUE(RunAndWait(tool + " one \"two three\"", program.path()));
    EXPECT_EQ(recorded(record), (Words{"one", "two three"}));

    auto command = ResolveCommandLine(tool + "  x", program.path());
    ASSERT_TRUE(command);
    EXPECT_EQ(command->program, tool);
    EXPECT_EQ(command->arguments, Words{"x"});

    // As on Windows, the shortest run of words that names a file wins.
    std::string shorter = program.file("Program");
    writeFile(shorter, recorder(program.file("shorter.out")), 0755);
    EXPECT_TRUE(RunAndWait(tool + " one", program.path()));
    EXPECT_EQ(recorded(program.file("shorter.out")), (Words{"Files/My", "Tool.exe", "one"}));
}

TEST_F(ProcessTest, RelativeNamesResolveInTheProgramsDirectoryWhateverTheCurrentOne) {
    TempDir other;
    writeFile(program.file("Tool.exe"), recorder(record), 0755);
    writeFile(other.file("Tool.exe"), recorder(other.file("wrong.out")), 0755);
    auto previous = std::filesystem::current_path();
    std::filesystem::current_path(other.path());
    bool started = RunAndWait("Tool.exe here", program.path()).has_value();
    std::filesystem::current_path(previous);
    EXPECT_TRUE(started);
    EXPECT_EQ(recorded(record), Words{"here"});
    EXPECT_FALSE(std::filesystem::exists(other.file("wrong.out")));

    // A bare name that is not in the program's directory is looked for along PATH.
    auto command = ResolveCommandLine("sh -c true", program.path());
    ASSERT_TRUE(command);
    EXPECT_TRUE(std::filesystem::equivalent(command->program, "/bin/sh") ||
                std::filesystem::equivalent(command->program, "/usr/bin/sh"));
}

TEST_F(ProcessTest, AProgramFileInTheProgramsDirectoryGetsTheExecuteBit) {
    writeFile(program.file("Setup.exe"), recorder(record), 0644);
    EXPECT_TRUE(RunAndWait("Setup.exe ok", program.path()));
    EXPECT_EQ(recorded(record), Words{"ok"});
    EXPECT_EQ(modeOf(program.file("Setup.exe")), 0755u);
}

TEST_F(ProcessTest, StartDetachedReturnsAtOnceAndLeavesNoChild) {
    // The program waits for a file that only appears after the start has returned.
    writeFile(program.file("Waiter.exe"),
              "#!/bin/sh\necho $$ > '" + program.file("pid.tmp") + "'\nmv '" + program.file("pid.tmp") + "' '" +
                  program.file("pid") + "'\nwhile [ ! -e '" + program.file("go") + "' ]; do sleep 0.05; done\n" +
                  "echo \"$@\" > '" + program.file("done") + "'\n",
              0755);
    ASSERT_TRUE(StartDetached("Waiter.exe \"a b\" c", program.path()));
    EXPECT_TRUE(noChildren()) << "the started program is nobody's child here";

    ASSERT_TRUE(waitForFile(program.file("pid")));
    pid_t pid = std::atoi(readFile(program.file("pid")).c_str());
    ASSERT_GT(pid, 0);
    EXPECT_NE(::getsid(pid), ::getsid(0)) << "the program runs in a session of its own";
    EXPECT_FALSE(std::filesystem::exists(program.file("done")));

    writeFile(program.file("go"), "", 0644);
    ASSERT_TRUE(waitForFile(program.file("done")));
    EXPECT_EQ(readFile(program.file("done")), "a b c\n");
    EXPECT_TRUE(noChildren());
}

TEST_F(ProcessTest, ShellOpenStartsProgramsAndHandsOtherFilesToTheOpener) {
    Words opened;
    DocumentOpener recordingOpener = [&](const std::string& path) {
        opened.push_back(path);
        return true;
    };
    // A downloaded installer: named *.exe, no execute bit yet.
    writeFile(program.file("Setup.exe"), "#!/bin/sh\necho ran > '" + program.file("ran") + "'\n", 0644);
    writeFile(program.file("Main"), "#!/bin/sh\necho ran > '" + program.file("main-ran") + "'\n", 0755);
    writeFile(program.file("readme.txt"), "hello", 0644);

    EXPECT_TRUE(ShellOpen(program.file("Setup.exe"), program.path(), recordingOpener));
    EXPECT_TRUE(ShellOpen(program.file("Main"), program.path(), recordingOpener));
    EXPECT_TRUE(ShellOpen(program.file("readme.txt"), program.path(), recordingOpener));
    EXPECT_TRUE(ShellOpen(program.path(), program.path(), recordingOpener));
    EXPECT_FALSE(ShellOpen(program.file("Missing.exe"), program.path(), recordingOpener));
    EXPECT_FALSE(ShellOpen(program.file("Missing.txt"), program.path(), recordingOpener));

    EXPECT_TRUE(waitForFile(program.file("ran")));
    EXPECT_TRUE(waitForFile(program.file("main-ran")));
    EXPECT_EQ(opened, (Words{program.file("readme.txt"), program.path()}));
    EXPECT_TRUE(noChildren());
}

TEST_F(ProcessTest, XdgOpenStartsTheDesktopOpenerFoundAlongPath) {
    // A stand-in for xdg-open that records what it was asked to open.
    TempDir bin;
    writeFile(bin.file("xdg-open"), recorder(record), 0755);
    std::string previous = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.path() + ":" + previous).c_str(), 1);
    writeFile(program.file("notes.txt"), "hello", 0644);
    bool handed = ShellOpen(program.file("notes.txt"), program.path());
    bool withoutOpener = (::setenv("PATH", program.path().c_str(), 1), DesktopOpen(program.file("notes.txt")));
    ::setenv("PATH", previous.c_str(), 1);

    EXPECT_TRUE(handed);
    ASSERT_TRUE(waitForFile(record));
    for (int i = 0; i < 100 && recorded(record).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(recorded(record), Words{program.file("notes.txt")});
    EXPECT_FALSE(withoutOpener) << "no xdg-open along PATH";
    EXPECT_TRUE(noChildren());
}

}  // namespace
}  // namespace relaydesk::process
