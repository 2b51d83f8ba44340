#include "platform/files/FolderLock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/TempDir.h"

using namespace relaydesk::files;
using relaydesk::testing::TempDir;

namespace {

// A second process that tries to take the lock, says whether it got it through a pipe
// and then waits to be killed, as a second wizard that is still running would.
struct OtherProcess {
    pid_t pid = -1;
    bool holds = false;
    void Kill() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~OtherProcess() { Kill(); }
};

void TryInChild(const std::string& path, OtherProcess& other) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        LockResult held = TryLockFolder(path);
        const char outcome = held.outcome == LockOutcome::kTaken ? 'y' : 'n';
        if (::write(ready[1], &outcome, 1) != 1) ::_exit(2);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    other.pid = child;
    char outcome = 0;
    const bool said = ::read(ready[0], &outcome, 1) == 1;
    ::close(ready[0]);
    ASSERT_TRUE(said) << "the other process ended before it answered";
    other.holds = outcome == 'y';
}

}  // namespace

TEST(FolderLock, OneHolderAtATimeAndTheSystemReleasesItWhenTheHolderDies) {
    TempDir dir;
    const std::string path = dir.path();

    OtherProcess first;
    TryInChild(path, first);
    ASSERT_TRUE(first.holds) << "the other process could not take a free lock";
    EXPECT_EQ(TryLockFolder(path).outcome, LockOutcome::kHeld);

    // The holder is killed, not closed: the lock still ends with it.
    first.Kill();
    LockResult mine = TryLockFolder(path);
    ASSERT_EQ(mine.outcome, LockOutcome::kTaken);
    EXPECT_NE(mine.lock, nullptr);

    // Held by this process, another one's try fails; released, the lock is free.
    OtherProcess refused;
    TryInChild(path, refused);
    EXPECT_FALSE(refused.holds);
    refused.Kill();
    mine.lock.reset();
    OtherProcess again;
    TryInChild(path, again);
    EXPECT_TRUE(again.holds);
}

TEST(FolderLock, AMissingFolderIsUnavailableNotHeld) {
    EXPECT_EQ(TryLockFolder("/nonexistent-folder").outcome, LockOutcome::kUnavailable);
}
