// relaydesk-hh as a user starts it: on a help file it keeps its viewer open until the
// window is closed; a missing file or a wrong command line end it at once.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

namespace relaydesk::viewer {
namespace {

// Runs relaydesk-hh with the arguments for at most two seconds; the exit status, or
// 124 when it was still running.
int RunFor2Seconds(const std::string& arguments) {
    std::string command = std::string("timeout 2 ") + std::getenv("RELAYDESK_HH") + " " + arguments + " 2>/dev/null";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HelpCommand, OpensAFileAndEndsOnlyForBadInput) {
    const std::string sample = std::getenv("RELAYDESK_SAMPLE_CHM");
    EXPECT_EQ(RunFor2Seconds("'" + sample + "::/second.htm'"), 124) << "the viewer stays open";
    EXPECT_EQ(RunFor2Seconds("'" + sample + "'"), 124);
    EXPECT_EQ(RunFor2Seconds("/nowhere/Gone.chm"), 1);
    EXPECT_EQ(RunFor2Seconds(""), 2);
    EXPECT_EQ(RunFor2Seconds("--help"), 2);
}

}  // namespace
}  // namespace relaydesk::viewer
