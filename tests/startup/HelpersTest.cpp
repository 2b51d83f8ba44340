#include "startup/Helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#ifdef _WIN32
#include <windows.h>
// windows.h names MessageBoxA this way; here it is the user interface's method.
#undef MessageBox
#else
#include <sys/stat.h>
#endif

#include "platform/files/Files.h"
#include "startup/StartupErrors.h"
#include "tests/startup/StartupFixture.h"
#ifndef _WIN32
#include "tests/support/AsOrdinaryUser.h"
#endif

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
    // Mode 0444 on Linux, the read-only attribute on Windows.
    std::filesystem::permissions(program + "/ReadOnly.exe", std::filesystem::perms::owner_read |
                                                                std::filesystem::perms::group_read |
                                                                std::filesystem::perms::others_read);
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

// The deletion of a file that stays is reported as kAccessError.
void ExpectDeletionRefused(const Application& app, const std::string& name) {
    try {
        DeleteAppFile(app, name);
        ADD_FAILURE() << "no failure";
    } catch (const RuntimeError& failure) {
        EXPECT_EQ(failure.number(), files::kAccessError);
    }
}

#ifdef _WIN32
// On Windows a file cannot be deleted while a program holds it open without sharing
// its deletion, as a running installer holds its own file.
TEST_F(StartupAppFileTest, AFileThatCannotBeDeletedIsAFailure) {
    files::ReplaceFileContents(program + "/Setup.exe", "x");
    HANDLE held = ::CreateFileA((program + "\\Setup.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    ExpectDeletionRefused(app, "Setup.exe");
    ::CloseHandle(held);
    EXPECT_TRUE(files::Exists(program + "/Setup.exe"));
}
#else
// On Linux a file's deletion is its folder's mode: a write-protected folder does not
// stop the super-user, so the deletion is tried as an ordinary user, who may enter the
// folders but not change the program folder. (Windows has no such modes; its twin above
// holds the file open.)
TEST_F(StartupAppFileTest, AFileThatCannotBeDeletedIsAFailure) {
    files::ReplaceFileContents(program + "/Setup.exe", "x");
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(program.c_str(), 0555), 0);
    testing::AsOrdinaryUser([&] { ExpectDeletionRefused(app, "Setup.exe"); });
    ::chmod(program.c_str(), 0755);
    EXPECT_TRUE(files::Exists(program + "/Setup.exe"));
}
#endif

TEST_F(StartupAppFileTest, AppendingToAFileThatCannotBeWrittenIsAFailure) {
    std::filesystem::create_directory(program + "/Upgrade.sql");
    EXPECT_THROW(AppendToFile(app, "A.sql", "Upgrade.sql"), RuntimeError);
}

}  // namespace
}  // namespace relaydesk
