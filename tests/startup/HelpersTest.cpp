#include "startup/Helpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/files/Files.h"
#include "startup/StartupErrors.h"
#include "tests/startup/StartupFixture.h"
#include "tests/support/AsOrdinaryUser.h"

namespace relaydesk {
namespace {

using testing::SeenBox;
using testing::BoxRecorder;

TEST(StartupShowErrorTest, ShowsNumberAndDescriptionUnderErrorAndResetsThePointer) {
    BoxRecorder ui;
    ui.SetMousePointer(ui::kHourglassPointer);
    ShowError(ui, "GetFiles()", 91, "Object not set");
    ShowError(ui, "GetConfig()", -2147221504, "corrupt");
    EXPECT_EQ(ui.seen, (std::vector<SeenBox>{
                            {"91 Object not set", 48, "Error", ui::kDefaultPointer},
                            {"-2147221504 corrupt", 48, "Error", ui::kDefaultPointer},
                        }));
}

TEST(StartupShowErrorTest, AFailingBoxDoesNotEscape) {
    struct FailingUserInterface : ui::RecordingUserInterface {
        int MessageBox(const std::string&, int, const std::string&) override { throw std::runtime_error("no screen"); }
    } ui;
    EXPECT_NO_THROW(ShowError(ui, "GetFiles()", 5, "x"));
}

TEST(StartupGetFileNameTest, TakesWhatFollowsTheLastSlash) {
    struct Case {
        const char* address;
        const char* name;
    };
    for (auto c : {Case{"a/b/Setup.exe", "Setup.exe"}, Case{"Setup.exe", "Setup.exe"}, Case{"a/b/", ""},
                   Case{"http://host:8080/files/App%201.exe", "App%201.exe"}, Case{"", ""}}) {
        EXPECT_EQ(GetFileName(c.address), c.name) << c.address;
    }
}

class StartupAppFileTest : public testing::StartupFixture {
protected:
    std::string Read(const std::string& name) { return files::ReadAllText(program + "/" + name); }

    // Expects kBadFileName from the call and no change to the folder around the
    // program's directory.
    template <typename Call>
    void ExpectRefused(Call call, const std::string& name) {
        try {
            call();
            ADD_FAILURE() << "no failure for " << name;
        } catch (const RuntimeError& failure) {
            EXPECT_EQ(failure.number(), kBadFileName) << name;
        }
    }
};

TEST_F(StartupAppFileTest, AppendToFileAddsSpaceTextAndCrCrLf) {
    AppendToFile(app, "A.sql", "Upgrade.sql");
    AppendToFile(app, "B.sql", "Upgrade.sql");
    EXPECT_EQ(Read("Upgrade.sql"), " A.sql\r\r\n B.sql\r\r\n");

    files::ReplaceFileContents(program + "/Create.sql", "");
    AppendToFile(app, "C.sql", "Create.sql");
    EXPECT_EQ(Read("Create.sql"), " C.sql\r\r\n");
}

TEST_F(StartupAppFileTest, NamesThatLeaveTheDirectoryAreRefusedAndTouchNothingOutside) {
    files::ReplaceFileContents(dir.file("outside"), "keep");
    for (const std::string& name : std::vector<std::string>{"../outside", dir.file("outside"), std::string("sub\\x"), std::string(".."),
                             std::string("."), std::string("a\0b", 3)}) {
        ExpectRefused([&] { AppendToFile(app, "x", name); }, name);
        ExpectRefused([&] { DeleteAppFile(app, name); }, name);
    }
    ExpectRefused([&] { AppendToFile(app, "x", ""); }, "empty name");
    EXPECT_EQ(files::ReadAllText(dir.file("outside")), "keep");
    EXPECT_TRUE(std::filesystem::is_empty(program));
}

TEST_F(StartupAppFileTest, DeleteAppFileRemovesFilesReadOnlyIncluded) {
    files::ReplaceFileContents(program + "/Setup.exe", "x");
    files::ReplaceFileContents(program + "/ReadOnly.exe", "x");
    ::chmod((program + "/ReadOnly.exe").c_str(), 0444);
    DeleteAppFile(app, "Setup.exe");
    DeleteAppFile(app, "ReadOnly.exe");
    EXPECT_TRUE(std::filesystem::is_empty(program));
}

TEST_F(StartupAppFileTest, DeleteAppFileOfNothingDoesNothing) {
    std::filesystem::create_directory(program + "/folder");
    EXPECT_NO_THROW(DeleteAppFile(app, "missing.exe"));
    EXPECT_NO_THROW(DeleteAppFile(app, ""));
    EXPECT_NO_THROW(DeleteAppFile(app, "folder"));
    EXPECT_TRUE(std::filesystem::is_directory(program + "/folder"));
}

TEST_F(StartupAppFileTest, AFileThatCannotBeDeletedIsAFailure) {
    files::ReplaceFileContents(program + "/Setup.exe", "x");
    // A write-protected folder does not stop the super-user: the deletion is tried as
    // an ordinary user, who may enter the folders but not change the program folder.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(program.c_str(), 0555), 0);
    testing::AsOrdinaryUser([&] {
        try {
            DeleteAppFile(app, "Setup.exe");
            ADD_FAILURE() << "no failure";
        } catch (const RuntimeError& failure) {
            EXPECT_EQ(failure.number(), files::kAccessError);
        }
    });
    ::chmod(program.c_str(), 0755);
    EXPECT_TRUE(files::Exists(program + "/Setup.exe"));
}

TEST_F(StartupAppFileTest, AppendingToAFileThatCannotBeWrittenIsAFailure) {
    std::filesystem::create_directory(program + "/Upgrade.sql");
    EXPECT_THROW(AppendToFile(app, "A.sql", "Upgrade.sql"), RuntimeError);
}

}  // namespace
}  // namespace relaydesk
