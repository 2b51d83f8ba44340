#include "startup/ShellAndWait.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "platform/files/Files.h"
#include "tests/startup/StartupFixture.h"

namespace relaydesk {
namespace {

// A program directory whose path holds a space, as installation folders often do.
class StartupShellAndWaitTest : public testing::StartupFixture {
protected:
    StartupShellAndWaitTest() { std::filesystem::create_directory(spaced); }

    // A small shell program in the program directory.
    std::string Script(const std::string& name, const std::string& body) {
        std::string path = spaced + "/" + name;
        files::ReplaceFileContents(path, "#!/bin/sh\n" + body + "\n");
        ::chmod(path.c_str(), 0755);
        return path;
    }

    std::string spaced = dir.file("Quill mark");
    Application spacedApp{store, ui, spaced};
};

TEST_F(StartupShellAndWaitTest, ReturnsOnlyWhenTheProgramHasEnded) {
    std::string program = Script("Slow.exe", "sleep 2\necho finished > \"$(dirname \"$0\")/end.txt\"");
    auto start = std::chrono::steady_clock::now();
    ShellAndWait(spacedApp, program);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::seconds(2));
    EXPECT_EQ(files::ReadAllText(spaced + "/end.txt"), "finished\n");
}

TEST_F(StartupShellAndWaitTest, PassesTheArgumentsOfTheCommandLine) {
    std::string program = Script("QMDB.exe", "printf '%s|' \"$@\" > \"$(dirname \"$0\")/args.txt\"");
    ShellAndWait(spacedApp, program + " /u FILE=Upgrade.sql");
    EXPECT_EQ(files::ReadAllText(spaced + "/args.txt"), "/u|FILE=Upgrade.sql|");
}

TEST_F(StartupShellAndWaitTest, AProgramThatIsNotThereIsNoFailure) {
    EXPECT_NO_THROW(ShellAndWait(spacedApp, spaced + "/Missing.exe /u"));
    EXPECT_NO_THROW(ShellAndWait(spacedApp, ""));
    EXPECT_TRUE(ui.seen.empty());
}

}  // namespace
}  // namespace relaydesk
