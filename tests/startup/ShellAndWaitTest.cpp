#include "startup/ShellAndWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/files/Files.h"
#include "tests/platform/process/StartedProgramTraces.h"
#include "tests/startup/StartupFixture.h"

namespace relaydesk {
namespace {

namespace fs = std::filesystem;

// A program directory whose path holds a space, as installation folders often do.
class StartupShellAndWaitTest : public testing::StartupFixture {
protected:
    StartupShellAndWaitTest() { fs::create_directory(spaced); }

    // A program of that directory that waits `waitMs` milliseconds, then writes each of
    // its arguments, followed by a NUL, to `record`. Linux: a shell script. Windows,
    // where scripts do not run: a copy of the process tests' stand-in program
    // (tests/platform/process/StandIn.cpp, copied beside this test by the build), which
    // reads its steps from the file named like it with ".do" added.
    std::string Program(const std::string& name, int waitMs) {
        const std::string path = spaced + "/" + name;
#ifdef _WIN32
        fs::copy_file(files::ExecutableDirectory() + "\\process_stand_in.exe", path);
        files::ReplaceFileContents(path + ".do",
                                   "sleep " + std::to_string(waitMs) + "\nrecord " + record + "\n");
#else
        files::ReplaceFileContents(path, "#!/bin/sh\nsleep " + std::to_string(waitMs / 1000.0) +
                                             "\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + record +
                                             "'\n");
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
#endif
        return path;
    }

    std::string spaced = dir.file("Quill mark");
    // Outside the spaced folder: the stand-in's steps are split at blanks.
    std::string record = dir.file("args.out");
    Application spacedApp{store, ui, spaced};
};

TEST_F(StartupShellAndWaitTest, ReturnsOnlyWhenTheProgramHasEnded) {
    const std::string program = Program("Slow.exe", 2000);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ShellAndWait(spacedApp, program), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(files::Exists(record)) << "the program ran to its end before the wait did";
}

TEST_F(StartupShellAndWaitTest, PassesTheArgumentsOfTheCommandLine) {
    const std::string program = Program("QMDB.exe", 0);
    ShellAndWait(spacedApp, program + " /u FILE=Upgrade.sql");
    EXPECT_EQ(process::testing::recorded(record), (process::testing::Words{"/u", "FILE=Upgrade.sql"}));
}

TEST_F(StartupShellAndWaitTest, AProgramThatIsNotThereIsNoFailure) {
    EXPECT_NO_THROW(ShellAndWait(spacedApp, spaced + "/Missing.exe /u"));
    EXPECT_NO_THROW(ShellAndWait(spacedApp, ""));
    EXPECT_TRUE(ui.seen.empty());
}

}  // namespace
}  // namespace relaydesk
