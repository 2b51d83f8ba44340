// The folder lock between processes on Windows: the other wizard is
// folder_lock_holder.exe, and it is ended with TerminateProcess, not closed.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/files/FolderLock.h"
#include "platform/files/Files.h"
#include "tests/support/TempDir.h"

using namespace relaydesk::files;
using relaydesk::testing::TempDir;

namespace {

// Holds the started holder's process handle and whether it said it took the lock. Kill ends the
// process with TerminateProcess, waits for it to be gone and then clears the handle, so a second
// Kill and the destructor do nothing.
struct OtherProcess {
    HANDLE process = nullptr;
    bool holds = false;
    void Kill() {
        if (process == nullptr) return;
        ::TerminateProcess(process, 9);
        ::WaitForSingleObject(process, INFINITE);
        ::CloseHandle(process);
        process = nullptr;
    }
    ~OtherProcess() { Kill(); }
};

// Starts folder_lock_holder.exe on the folder with its standard output and error sent to an
// anonymous pipe, then blocks until the holder writes its single byte.
void TryInOtherProcess(const std::string& folder, OtherProcess& other) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    ASSERT_TRUE(::CreatePipe(&read, &write, &inherited, 0));
    ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write;
    startup.hStdError = write;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    // Built into the same folder as this test.
    std::string command = "\"" + ExecutableDirectory() + "\\folder_lock_holder.exe\" \"" + folder + "\"";
    PROCESS_INFORMATION started{};
    const bool ran = ::CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                      &started);
    ::CloseHandle(write);
    // The ASSERT below returns from this function, so the read end is closed here first when the
    // holder did not start.
    if (!ran) ::CloseHandle(read);
    ASSERT_TRUE(ran) << command;
    ::CloseHandle(started.hThread);
    // Stored before the read, so the destructor still ends the holder if the assertion below
    // fails.
    other.process = started.hProcess;
    char outcome = 0;
    DWORD got = 0;
    // The write end was closed just above, so the holder is the only writer left: if it exits
    // without writing, ReadFile fails and got stays 0 instead of blocking for ever.
    const bool said = ::ReadFile(read, &outcome, 1, &got, nullptr) && got == 1;
    ::CloseHandle(read);
    ASSERT_TRUE(said) << "the other process ended before it answered";
    other.holds = outcome == 'y';
}

}  // namespace

TEST(FolderLockOnWindows, OneHolderAtATimeAndTheSystemReleasesItWhenTheHolderDies) {
    TempDir dir;
    OtherProcess first;
    TryInOtherProcess(dir.path(), first);
    ASSERT_TRUE(first.holds) << "the other process could not take a free lock";
    EXPECT_EQ(TryLockFolder(dir.path()).outcome, LockOutcome::kHeld);
    // Another spelling of the same folder names the same lock.
    std::string other = dir.path();
    // Backslashes become forward slashes and letters become capitals, and a slash is added after
    // the loop: a path such as C:\tmp\a is tried as C:/TMP/A/.
    for (char& c : other) c = c == '\\' ? '/' : static_cast<char>(::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(TryLockFolder(other + "/").outcome, LockOutcome::kHeld) << other;

    first.Kill();
    LockResult mine = TryLockFolder(dir.path());
    ASSERT_EQ(mine.outcome, LockOutcome::kTaken);
    EXPECT_NE(mine.lock, nullptr);
    // The lock is not granted twice, even to the process that already holds it.
    EXPECT_EQ(TryLockFolder(dir.path()).outcome, LockOutcome::kHeld) << "not a second time in the same process";

    OtherProcess refused;
    TryInOtherProcess(dir.path(), refused);
    EXPECT_FALSE(refused.holds);
    refused.Kill();
    // Dropping the lock object releases the lock, so the next holder takes it.
    mine.lock.reset();
    OtherProcess again;
    TryInOtherProcess(dir.path(), again);
    EXPECT_TRUE(again.holds);
}

TEST(FolderLockOnWindows, AMissingFolderOrAFileIsUnavailableNotHeld) {
    TempDir dir;
    EXPECT_EQ(TryLockFolder(dir.file("missing")).outcome, LockOutcome::kUnavailable);
    ::CloseHandle(::CreateFileA(dir.file("file").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    EXPECT_EQ(TryLockFolder(dir.file("file")).outcome, LockOutcome::kUnavailable);
}
