#pragma once
// Checks that depend on file permissions, run as an ordinary user.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace relaydesk::testing {

// Runs the checks as an ordinary user: file permissions do not bind the super-user, so
// under it the checks run in a child process that has given up its rights.
inline void AsOrdinaryUser(const std::function<void()>& checks) {
    if (::geteuid() != 0) {
        checks();
        return;
    }
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(99);
        const ::testing::TestResult* result =
            ::testing::UnitTest::GetInstance()->current_test_info()->result();
        const int before = result->total_part_count();
        checks();
        for (int i = before; i < result->total_part_count(); ++i) {
            if (result->GetTestPartResult(i).failed()) ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the checks failed in the child process (output above)";
}

}  // namespace relaydesk::testing
