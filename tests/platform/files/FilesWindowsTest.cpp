// The Windows twins of the file tests that rest on POSIX modes, links and names.
#include <windows.h>
#include <aclapi.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/error/RuntimeError.h"
#include "platform/files/Files.h"
#include "tests/support/TempDir.h"

namespace relaydesk::files {
namespace {

using relaydesk::testing::TempDir;

DWORD attributesOf(const std::string& path) { return ::GetFileAttributesA(path.c_str()); }

// What a file's access list says: whether it is set apart from its folder's, how many
// entries it has and whether its first entry names the user running the test.
struct AccessList {
    bool isProtected = false;
    DWORD entries = 0;
    bool firstIsThisUser = false;
};

AccessList accessListOf(const std::string& path) {
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    EXPECT_EQ(::GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                      &list, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    AccessList result;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    result.isProtected = (control & SE_DACL_PROTECTED) != 0;
    result.entries = list ? list->AceCount : 0;
    void* entry = nullptr;
    if (result.entries > 0 && ::GetAce(list, 0, &entry)) {
        HANDLE token = nullptr;
        ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
        char user[256];
        DWORD size = sizeof user;
        ::GetTokenInformation(token, TokenUser, user, size, &size);
        ::CloseHandle(token);
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        result.firstIsThisUser = allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
                                 ::EqualSid(&allowed->SidStart, reinterpret_cast<TOKEN_USER*>(user)->User.Sid);
    }
    ::LocalFree(descriptor);
    return result;
}

class FilesWindowsTest : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(FilesWindowsTest, ReplaceKeepsTheAttributesReadOnlyIncluded) {
    const std::string marked = dir.file("marked.exe");
    ReplaceFileContents(marked, "old");
    ASSERT_TRUE(::SetFileAttributesA(marked.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    ReplaceFileContents(marked, "new");
    EXPECT_EQ(ReadAllText(marked), "new") << "a read-only file is replaced, as on Linux";
    EXPECT_EQ(attributesOf(marked) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
}

// Wine keeps no access lists on files: it turns them into Unix modes and makes up a
// list from the mode when asked, so there this test cannot see what Windows keeps.
bool underWine() { return ::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

TEST_F(FilesWindowsTest, APrivateFileHasAnOwnerOnlyAccessListThatReplacingKeeps) {
    if (underWine()) GTEST_SKIP() << "Wine keeps no access lists on files";
    const std::string secret = dir.file("secret.txt");
    ReplaceFileContents(secret, "plain", NewFileAccess::Private);
    AccessList list = accessListOf(secret);
    EXPECT_TRUE(list.isProtected) << "nothing inherited from the folder";
    EXPECT_EQ(list.entries, 1u);
    EXPECT_TRUE(list.firstIsThisUser);
    // Replaced, even as an ordinary file, it stays private.
    ReplaceFileContents(secret, "plainer", NewFileAccess::Ordinary);
    list = accessListOf(secret);
    EXPECT_TRUE(list.isProtected);
    EXPECT_EQ(list.entries, 1u);
    EXPECT_EQ(ReadAllText(secret), "plainer");

    CreateNewFile(dir.file("new.secret"), "x", NewFileAccess::Private);
    list = accessListOf(dir.file("new.secret"));
    EXPECT_TRUE(list.isProtected);
    EXPECT_EQ(list.entries, 1u);
    EXPECT_TRUE(list.firstIsThisUser);

    ReplaceFileContents(dir.file("ordinary.txt"), "x");
    EXPECT_FALSE(accessListOf(dir.file("ordinary.txt")).isProtected) << "an ordinary file takes its folder's list";
}

TEST_F(FilesWindowsTest, ReplaceOfAFileOpenElsewhereFailsAndKeepsItWhole) {
    const std::string path = dir.file("Setup.exe");
    ReplaceFileContents(path, "old");
    // Opened without sharing, as a running program holds its own file.
    HANDLE held = ::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_THROW(ReplaceFileContents(path, "new"), RuntimeError);
    EXPECT_FALSE(RemoveFile(path));
    ::CloseHandle(held);
    EXPECT_EQ(ReadAllText(path), "old");
    int count = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(dir.path())) ++count;
    EXPECT_EQ(count, 1) << "no temporary file is left";
}

TEST_F(FilesWindowsTest, FindFileTakesTheNameAsGivenSinceWindowsIgnoresCase) {
    ReplaceFileContents(dir.file("Install.chm"), "x");
    std::filesystem::create_directory(dir.file("Help.chm"));
    EXPECT_EQ(FindFile(dir.file("INSTALL.CHM")), dir.file("INSTALL.CHM"));
    EXPECT_EQ(ReadAllText(*FindFile(dir.file("install.chm"))), "x");
    EXPECT_EQ(FindFile(dir.file("help.chm")), std::nullopt) << "a folder is not a file";
    EXPECT_EQ(FindFile(dir.file("Gone.chm")), std::nullopt);
}

TEST(ResolveInDirectoryOnWindows, RefusesEscapesAndTheNamesWindowsReserves) {
    struct Case {
        std::string name;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"setup.exe", "C:\\prog\\setup.exe"},
        {"My File 1.2.sql", "C:\\prog\\My File 1.2.sql"},
        {"CONSOLE.txt", "C:\\prog\\CONSOLE.txt"},
        {"COM10", "C:\\prog\\COM10"},
        {"nul-device.txt", "C:\\prog\\nul-device.txt"},
        {"Gr\xf6\xdf" "e.exe", "C:\\prog\\Gr\xf6\xdf" "e.exe"},
        {"..\\x", std::nullopt},
        {"C:\\x", std::nullopt},
        {"sub/x", std::nullopt},
        {"a\r\nb.sql", std::nullopt},
        {"CON", std::nullopt},
        {"con", std::nullopt},
        {"NUL.txt", std::nullopt},
        {"aux.tar.gz", std::nullopt},
        {"PRN ", std::nullopt},
        {"COM1", std::nullopt},
        {"lpt9.log", std::nullopt},
        {"COM\xb9.txt", std::nullopt},
        {"CONIN$", std::nullopt},
        {"a:b", std::nullopt},
        {"setup.exe:stream", std::nullopt},
        {"setup.exe.", std::nullopt},
        {"setup.exe ", std::nullopt},
        {"what?.exe", std::nullopt},
        {"star*.exe", std::nullopt},
        {"<x>", std::nullopt},
        {"pipe|x", std::nullopt},
        {"quote\"x", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResolveInDirectory("C:\\prog", c.name), c.expected) << "name: " << c.name;
    }
    EXPECT_EQ(ResolveInDirectory("C:\\prog\\", "a"), "C:\\prog\\a");
    EXPECT_EQ(ResolveInDirectory("C:/prog/", "a"), "C:/prog/a");
    EXPECT_EQ(ResolveInDirectory("", "a"), std::nullopt);
}

TEST(ExecutableDirectoryOnWindows, IsTheFolderOfThisTestProgram) {
    EXPECT_EQ(ExecutableName(), "files_test.exe");
    EXPECT_TRUE(std::filesystem::exists(ExecutableDirectory() + "\\files_test.exe"));
}

}  // namespace
}  // namespace relaydesk::files
