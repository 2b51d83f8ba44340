// The process service on Windows, with copies of a stand-in program (StandIn.cpp) in
// place of the Linux tests' shell scripts: real processes, real exit codes.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/Files.h"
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
namespace fs = std::filesystem;

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// A copy of the stand-in program at `path` that carries out `steps` (see StandIn.cpp).
void standIn(const std::string& path, const std::string& steps) {
    fs::copy_file(files::ExecutableDirectory() + "\\process_stand_in.exe", path,
                  fs::copy_options::overwrite_existing);
    writeFile(path + ".do", steps);
}

class ProcessWindowsTest : public ::testing::Test {
protected:
    TempDir program;  // the program's directory
    std::string record = program.file("args.out");
};

TEST_F(ProcessWindowsTest, TheProgramSplitsTheArgumentsAsWritten) {
    standIn(program.file("Record.exe"), "record " + record);
    for (const auto& c : ArgumentCases(program.file("Record.exe"))) {
        fs::remove(record);
        EXPECT_EQ(RunAndWait(c.line, program.path()), 0) << c.line;
        EXPECT_EQ(recorded(record), c.arguments) << c.line;
        // The rules the program split by are the ones this service splits by.
        auto command = ResolveCommandLine(c.line, program.path());
        ASSERT_TRUE(command) << c.line;
        EXPECT_EQ(command->arguments, c.arguments) << c.line;
    }
}

TEST_F(ProcessWindowsTest, RunAndWaitGivesTheExitCode) {
    struct Case {
        const char* code;
        int status;
    };
    const Case cases[] = {
        {"0", 0},
        {"1", 1},
        {"3010", 3010},  // an installer's "restart needed"
        {"1641", 1641},  // an installer's "restart started"
        {"255", 255},
        {"3221225477", -1073741819},  // 0xC0000005: a crash, read as a negative number
    };
    int polls = 0;
    for (const Case& c : cases) {
        standIn(program.file("Exit.exe"), std::string("sleep 100\nexit ") + c.code + "\n");
        EXPECT_EQ(RunAndWait("Exit.exe", program.path()), c.status) << c.code;
        // The same through the wait that polls between calls of its hook.
        EXPECT_EQ(RunAndWait("Exit.exe", program.path(), [&] { ++polls; }), c.status) << c.code;
    }
    EXPECT_GE(polls, 4) << "the hook is called while the program runs";
}

TEST_F(ProcessWindowsTest, RunAndWaitReturnsOnlyWhenTheProgramHasEnded) {
    standIn(program.file("Slow.exe"), "sleep 2000\nwrite " + program.file("done") + " done\n");
    auto begin = Clock::now();
    EXPECT_EQ(RunAndWait(program.file("Slow.exe"), program.path()), 0);
    EXPECT_GE(Clock::now() - begin, std::chrono::milliseconds(1900));
    EXPECT_EQ(readFile(program.file("done")), "done");
}

TEST_F(ProcessWindowsTest, AWaitWhoseHookRaisesLeavesTheProgramRunning) {
    struct Stop {};
    standIn(program.file("Slow.exe"), "sleep 500\nwrite " + program.file("done") + " done\n");
    int polls = 0;
    EXPECT_THROW(RunAndWait("Slow.exe", program.path(),
                            [&] {
                                if (++polls == 3) throw Stop{};
                            }),
                 Stop);
    EXPECT_EQ(readFile(program.file("done")), "") << "the wait ended with its hook, before the program";
    EXPECT_TRUE(waitForFile(program.file("done"))) << "the program was not stopped";
}

TEST_F(ProcessWindowsTest, AQuotedProgramPathIsNeverTakenForAShorterFile) {
    fs::create_directory(program.file("Quill mark"));
    const std::string tool = program.file("Quill mark/QMDB.exe");
    standIn(tool, "record " + record);
    standIn(program.file("Quill"), "record " + program.file("wrong.out"));
    EXPECT_EQ(RunAndWait(QuoteProgram(tool) + " /u FILE=Upgrade.sql", program.path()), 0);
    EXPECT_EQ(recorded(record), (Words{"/u", "FILE=Upgrade.sql"}));
    EXPECT_FALSE(fs::exists(program.file("wrong.out")));
}

TEST_F(ProcessWindowsTest, UnquotedProgramPathWithSpacesIsFoundWordByWord) {
    fs::create_directory(program.file("Program Files"));
    const std::string tool = program.file("Program Files/My Tool.exe");
    standIn(tool, "record " + record);
    EXPECT_EQ(RunAndWait(tool + " one \"two three\"", program.path()), 0);
    EXPECT_EQ(recorded(record), (Words{"one", "two three"})) << "the program word reaches it whole";

    // As the system does, the shortest run of words that names a file wins; the file
    // is a program without an extension.
    standIn(program.file("Program"), "record " + program.file("shorter.out"));
    EXPECT_EQ(RunAndWait(tool + " one", program.path()), 0);
    EXPECT_EQ(recorded(program.file("shorter.out")), (Words{"Files/My", "Tool.exe", "one"}));
}

TEST_F(ProcessWindowsTest, RelativeNamesResolveInTheProgramsDirectoryWhateverTheCurrentOne) {
    TempDir other;
    standIn(program.file("Tool.exe"), "record " + record);
    standIn(other.file("Tool.exe"), "record " + other.file("wrong.out"));
    auto previous = fs::current_path();
    fs::current_path(other.path());
    const std::optional<int> status = RunAndWait("Tool.exe here", program.path());
    fs::current_path(previous);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(recorded(record), Words{"here"});
    EXPECT_FALSE(fs::exists(other.file("wrong.out")));

    // A bare name that is not in the program's directory is looked for along PATH, and
    // found with ".exe" added.
    auto command = ResolveCommandLine("cmd /c exit 7", program.path());
    ASSERT_TRUE(command);
    EXPECT_TRUE(fs::equivalent(command->program, fs::path(std::getenv("SystemRoot")) / "system32" / "cmd.exe"))
        << command->program;
    EXPECT_EQ(RunAndWait("cmd /c exit 7", program.path()), 7);
}

TEST_F(ProcessWindowsTest, AProgramThatCannotBeStartedReturnsFalse) {
    writeFile(program.file("Garbage.exe"), std::string("MZ\x90\x00 not a program", 20));
    fs::create_directory(program.file("Folder.exe"));
    const std::string lines[] = {
        "Missing.exe",
        program.file("Missing.exe") + " arg",
        "\"" + program.file("Missing.exe") + "\"",
        "Garbage.exe",
        "Folder.exe",
        "",
        "   ",
    };
    for (const std::string& line : lines) {
        EXPECT_FALSE(RunAndWait(line, program.path())) << line;
        EXPECT_FALSE(StartDetached(line, program.path())) << line;
    }
}

TEST_F(ProcessWindowsTest, StartDetachedReturnsAtOnceAndHoldsNoHandleOfOurs) {
    // An inheritable handle that shares nothing: a program that inherited it would keep
    // the file from being opened again after this process closes its own.
    const std::string held = program.file("held");
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE handle = ::CreateFileA(held.c_str(), GENERIC_WRITE, 0, &inheritable, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);

    // The program waits for a file that only appears after the start has returned.
    standIn(program.file("Waiter.exe"),
            "await " + program.file("go") + "\nrecord " + record + "\nwrite " + program.file("done") + " done\n");
    const bool started = StartDetached("Waiter.exe \"a b\" c", program.path());
    ::CloseHandle(handle);
    ASSERT_TRUE(started);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(program.file("done"))) << "the start did not wait for the program";
    HANDLE again = ::CreateFileA(held.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(again, INVALID_HANDLE_VALUE) << "the running program holds no handle of ours";
    if (again != INVALID_HANDLE_VALUE) ::CloseHandle(again);

    writeFile(program.file("go"), "");
    ASSERT_TRUE(waitForFile(program.file("done")));
    EXPECT_EQ(recorded(record), (Words{"a b", "c"}));
}

TEST_F(ProcessWindowsTest, ShellOpenStartsProgramsAndHandsOtherFilesToTheOpener) {
    Words opened;
    DocumentOpener recordingOpener = [&](const std::string& path) {
        opened.push_back(path);
        return true;
    };
    standIn(program.file("Setup.exe"), "write " + program.file("ran") + " ran\n");
    writeFile(program.file("readme.txt"), "hello");

    EXPECT_TRUE(ShellOpen(program.file("Setup.exe"), program.path(), recordingOpener));
    EXPECT_TRUE(ShellOpen(program.file("readme.txt"), program.path(), recordingOpener));
    EXPECT_TRUE(ShellOpen(program.path(), program.path(), recordingOpener));
    EXPECT_FALSE(ShellOpen(program.file("Missing.exe"), program.path(), recordingOpener));
    EXPECT_FALSE(ShellOpen(program.file("Missing.txt"), program.path(), recordingOpener));

    EXPECT_TRUE(waitForFile(program.file("ran")));
    EXPECT_EQ(opened, (Words{program.file("readme.txt"), program.path()}));
}

// A file type of this test's own whose "open" command is a stand-in that records the
// file it was given. It is registered for the user, as a program without
// administrator rights does; Wine's HKEY_CLASSES_ROOT does not show the user's classes
// (Windows merges them in), so it is registered for the machine too where that is
// allowed.
class RegisteredFileType {
public:
    explicit RegisteredFileType(const std::string& command) {
        for (HKEY root : roots()) {
            set(root, ".rdtestdoc", "RelaydeskTest.Document");
            set(root, "RelaydeskTest.Document\\shell\\open\\command", command);
        }
    }
    ~RegisteredFileType() {
        for (HKEY root : roots()) {
            for (const char* key : {"Software\\Classes\\.rdtestdoc", "Software\\Classes\\RelaydeskTest.Document"})
                ::RegDeleteTreeA(root, key);
        }
    }
    RegisteredFileType(const RegisteredFileType&) = delete;
    RegisteredFileType& operator=(const RegisteredFileType&) = delete;

private:
    static std::array<HKEY, 2> roots() { return {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}; }

    // The key's default value.
    static void set(HKEY root, const std::string& key, const std::string& value) {
        HKEY opened = nullptr;
        if (::RegCreateKeyExA(root, ("Software\\Classes\\" + key).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &opened, nullptr) != ERROR_SUCCESS) {
            return;
        }
        ::RegSetValueExA(opened, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>(value.size() + 1));
        ::RegCloseKey(opened);
    }
};

TEST_F(ProcessWindowsTest, TheDefaultOpenerIsTheShellsOpen) {
    const std::string opener = program.file("Opener.exe");
    standIn(opener, "record " + record);
    RegisteredFileType type("\"" + opener + "\" \"%1\"");
    const std::string document = program.file("notes.rdtestdoc");
    writeFile(document, "hello");

    EXPECT_TRUE(ShellOpen(document, program.path()));
    ASSERT_TRUE(waitForFile(record));
    for (int i = 0; i < 100 && recorded(record).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const Words words = recorded(record);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_TRUE(fs::equivalent(words[0], document)) << words[0];

    EXPECT_FALSE(DesktopOpen(program.file("missing.rdtestdoc")));
}

}  // namespace
}  // namespace relaydesk::process
