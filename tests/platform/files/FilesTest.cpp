#include "platform/files/Files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/error/RuntimeError.h"
#include "tests/support/TempDir.h"

namespace relaydesk::files {
namespace {

using relaydesk::testing::TempDir;

class FilesTest : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(FilesTest, ReplaceThenReadGivesTheSameBytes) {
    std::string bytes("line one\r\n\0\xff\x80 tail", 18);
    ReplaceFileContents(dir.file("a.txt"), bytes);
    EXPECT_EQ(ReadAllText(dir.file("a.txt")), bytes);
    ReplaceFileContents(dir.file("a.txt"), "short");
    EXPECT_EQ(ReadAllText(dir.file("a.txt")), "short");
}

TEST_F(FilesTest, ReplaceLeavesNoTemporaryFileBehind) {
    ReplaceFileContents(dir.file("a.txt"), "x");
    int count = 0;
    for (auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename(), "a.txt");
        ++count;
    }
    EXPECT_EQ(count, 1);
}

TEST_F(FilesTest, ReplaceIntoAMissingFolderFailsAndLeavesNothing) {
    try {
        ReplaceFileContents(dir.file("no/such/a.txt"), "x");
        FAIL() << "no failure raised";
    } catch (const RuntimeError& e) {
#ifdef _WIN32
        EXPECT_EQ(e.number(), kPathNotFound) << "Windows tells a missing folder from a missing file";
#else
        EXPECT_EQ(e.number(), kFileNotFound);
#endif
    }
}

TEST_F(FilesTest, ReplaceThatCannotRenameLeavesNoTemporaryFile) {
    std::filesystem::create_directory(dir.file("busy"));
    ReplaceFileContents(dir.file("busy/inside"), "keeps the folder non-empty");
    EXPECT_THROW(ReplaceFileContents(dir.file("busy"), "new"), RuntimeError);
    int count = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(dir.path())) ++count;
    EXPECT_EQ(count, 1) << "only the folder itself is left";
    EXPECT_EQ(ReadAllText(dir.file("busy/inside")), "keeps the folder non-empty");
}

#ifndef _WIN32
// Modes, symbolic links and owners: Windows has its twins in FilesWindowsTest.cpp.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST_F(FilesTest, ReplaceKeepsWhatTheUserSetOnTheFile) {
    mode_t mask = ::umask(022);
    // An existing file keeps its mode whatever the access asked for a new one, the
    // set-user-ID, set-group-ID and sticky bits included.
    for (mode_t mode : {0600, 0640, 0755, 04755, 02750, 01644, 07755}) {
        const std::string path = dir.file("mode-" + std::to_string(mode));
        ReplaceFileContents(path, "old");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ReplaceFileContents(path, "new", NewFileAccess::Ordinary);
        EXPECT_EQ(modeOf(path), mode);
        ReplaceFileContents(path, "newer", NewFileAccess::Private);
        EXPECT_EQ(modeOf(path), mode);
        EXPECT_EQ(ReadAllText(path), "newer");
    }
    // New files: the umask's share of 0666, or private.
    ReplaceFileContents(dir.file("ordinary"), "x");
    EXPECT_EQ(modeOf(dir.file("ordinary")), 0644u);
    ReplaceFileContents(dir.file("private"), "x", NewFileAccess::Private);
    EXPECT_EQ(modeOf(dir.file("private")), 0600u);
    CreateNewFile(dir.file("new-ordinary"), "x", NewFileAccess::Ordinary);
    EXPECT_EQ(modeOf(dir.file("new-ordinary")), 0644u);
    CreateNewFile(dir.file("new-private"), "x", NewFileAccess::Private);
    EXPECT_EQ(modeOf(dir.file("new-private")), 0600u);
    ::umask(mask);
}

TEST_F(FilesTest, ReplaceThroughASymbolicLinkReplacesItsTarget) {
    std::filesystem::create_directory(dir.file("real"));
    ReplaceFileContents(dir.file("real/target"), "old");
    ASSERT_EQ(::chmod(dir.file("real/target").c_str(), 0600), 0);
    std::filesystem::create_symlink("real/target", dir.file("relative-link"));
    std::filesystem::create_symlink(dir.file("relative-link"), dir.file("link-to-link"));

    ReplaceFileContents(dir.file("link-to-link"), "new");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link-to-link")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("relative-link")));
    EXPECT_EQ(ReadAllText(dir.file("real/target")), "new");
    EXPECT_EQ(modeOf(dir.file("real/target")), 0600u);

    // A link to a file that does not exist yet: the file is made where it points.
    std::filesystem::create_symlink("real/later", dir.file("dangling"));
    ReplaceFileContents(dir.file("dangling"), "made", NewFileAccess::Private);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("dangling")));
    EXPECT_EQ(ReadAllText(dir.file("real/later")), "made");
    EXPECT_EQ(modeOf(dir.file("real/later")), 0600u);

    // A loop of links is refused, not followed for ever.
    std::filesystem::create_symlink("loop-b", dir.file("loop-a"));
    std::filesystem::create_symlink("loop-a", dir.file("loop-b"));
    EXPECT_THROW(ReplaceFileContents(dir.file("loop-a"), "x"), RuntimeError);
}

TEST_F(FilesTest, ReplaceAsRootKeepsTheOwnerAndGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    const std::string path = dir.file("owned");
    ReplaceFileContents(path, "old");
    ASSERT_EQ(::chown(path.c_str(), 12345, 23456), 0);
    // Giving a file to its owner clears its set-ID bits: they must come back.
    ASSERT_EQ(::chmod(path.c_str(), 06750), 0);
    ReplaceFileContents(path, "new");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 12345u);
    EXPECT_EQ(info.st_gid, 23456u);
    EXPECT_EQ(info.st_mode & 07777, 06750u);
}
#endif

TEST_F(FilesTest, ReadingAMissingFileRaisesFileNotFound) {
    try {
        ReadAllText(dir.file("missing"));
        FAIL() << "no failure raised";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), kFileNotFound);
        EXPECT_NE(e.description().find("missing"), std::string::npos);
    }
}

TEST_F(FilesTest, ReadingAFolderRaisesAccessError) {
    try {
        ReadAllText(dir.path());
        FAIL() << "no failure raised";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), kAccessError);
    }
}

TEST_F(FilesTest, CreateNewFileNeverReplacesOne) {
    CreateNewFile(dir.file("key.secret"), "first", NewFileAccess::Private);
    EXPECT_EQ(ReadAllText(dir.file("key.secret")), "first");
    for (const NewFileAccess access : {NewFileAccess::Private, NewFileAccess::Ordinary}) {
        try {
            CreateNewFile(dir.file("key.secret"), "second", access);
            FAIL() << "replaced an existing file";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), kFileExists);
        }
    }
    EXPECT_EQ(ReadAllText(dir.file("key.secret")), "first");
    EXPECT_THROW(CreateNewFile(dir.file("no/such/key"), "x", NewFileAccess::Ordinary), RuntimeError);
}

TEST_F(FilesTest, AppendCreatesThenExtends) {
    AppendText(dir.file("log"), "a");
    AppendText(dir.file("log"), "bc");
    EXPECT_EQ(ReadAllText(dir.file("log")), "abc");
}

TEST_F(FilesTest, ExistsAndDelete) {
    EXPECT_FALSE(Exists(dir.file("f")));
    EXPECT_FALSE(RemoveFile(dir.file("f")));
    ReplaceFileContents(dir.file("f"), "x");
    std::filesystem::permissions(dir.file("f"), std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                                    std::filesystem::perms::others_read);
    EXPECT_TRUE(Exists(dir.file("f")));
    EXPECT_TRUE(RemoveFile(dir.file("f")));
    EXPECT_FALSE(Exists(dir.file("f")));
    EXPECT_FALSE(Exists(dir.path())) << "a folder is not a file";
    EXPECT_FALSE(RemoveFile(dir.path()));
}

TEST_F(FilesTest, RenameReplacesTheTargetAndReportsAMissingSource) {
    ReplaceFileContents(dir.file("Setup.exe.partial"), "new");
    ReplaceFileContents(dir.file("Setup.exe"), "older and longer");
    RenameFile(dir.file("Setup.exe.partial"), dir.file("Setup.exe"));
    EXPECT_EQ(ReadAllText(dir.file("Setup.exe")), "new");
    EXPECT_FALSE(Exists(dir.file("Setup.exe.partial")));
    try {
        RenameFile(dir.file("Setup.exe.partial"), dir.file("Setup.exe"));
        FAIL() << "renamed a missing file";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.number(), kFileNotFound);
    }
    EXPECT_EQ(ReadAllText(dir.file("Setup.exe")), "new");
}

#ifndef _WIN32
// Names that differ only in case, and Linux paths: FilesWindowsTest.cpp has the
// Windows twins.
TEST_F(FilesTest, FindFileMatchesTheNameIgnoringCaseWhenTheExactOneIsMissing) {
    ReplaceFileContents(dir.file("Install.chm"), "x");
    ReplaceFileContents(dir.file("INSTALL.CHM"), "y");
    std::filesystem::create_directory(dir.file("Help.chm"));
    EXPECT_EQ(FindFile(dir.file("Install.chm")), dir.file("Install.chm"));
    EXPECT_EQ(FindFile(dir.file("install.chm")), dir.file("INSTALL.CHM")) << "the first in byte order";
    std::filesystem::remove(dir.file("INSTALL.CHM"));
    EXPECT_EQ(FindFile(dir.file("install.CHM")), dir.file("Install.chm"));
    EXPECT_EQ(FindFile(dir.file("help.chm")), std::nullopt) << "a folder is not a file";
    EXPECT_EQ(FindFile(dir.file("Gone.chm")), std::nullopt);
    EXPECT_EQ(FindFile(dir.file("missing/Install.chm")), std::nullopt);
}

TEST(ResolveInDirectory, KeepsOrdinaryNamesAndRefusesEscapes) {
    struct Case {
        std::string name;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"setup.exe", "/prog/setup.exe"},
        {"My File 1.2.sql", "/prog/My File 1.2.sql"},
        {"..x", "/prog/..x"},
        {"", std::nullopt},
        {".", std::nullopt},
        {"..", std::nullopt},
        {"../x", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"sub/x", std::nullopt},
        {"..\\x", std::nullopt},
        {"C:\\x", std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
        {"a\r\nb.sql", std::nullopt},
        {"tab\t.exe", std::nullopt},
        {"del\x7f.exe", std::nullopt},
        {"Gr\xf6\xdf" "e.exe", "/prog/Gr\xf6\xdf" "e.exe"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResolveInDirectory("/prog", c.name), c.expected) << "name: " << c.name;
    }
    EXPECT_EQ(ResolveInDirectory("/prog/", "a"), "/prog/a");
    EXPECT_EQ(ResolveInDirectory("", "a"), std::nullopt) << "not the root folder";
}

TEST(ExecutableDirectory, IsTheFolderOfThisTestProgram) {
    EXPECT_TRUE(std::filesystem::exists(ExecutableDirectory() + "/files_test"));
    EXPECT_EQ(ExecutableName(), "files_test");
}
#endif

}  // namespace
}  // namespace relaydesk::files
