#pragma once
// The relaydesk program run the way a user runs it, on the test's X server: from a
// product folder of its own (the program and its configuration file) with a settings
// store of its own. The test looks at its windows and presses its buttons through the
// X server, and checks how the process ends.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "tests/support/TempDir.h"

namespace relaydesk::display {

class ProgramRun : public ::testing::Test {
protected:
    ProgramRun();
    ~ProgramRun() override;  // a program still running is killed

    // The product's settings and its configuration file, pointing at the server at
    // `base` ("http://127.0.0.1:PORT"): list pages base/register and base/upgrade,
    // files below base/files.
    void WriteSettings(const std::string& base);

    // Starts the program from the product folder with these words as its command line.
    void Start(const std::vector<std::string>& words);

    // The program's wait status once it has ended by itself, if it does within `limit`.
    std::optional<int> WaitForEnd(std::chrono::milliseconds limit);

    // The program's visible window whose caption matches, other than `except`, once it
    // is there (within `limit`).
    std::optional<unsigned long> WaitForWindow(const std::string& captionPattern, unsigned long except = 0,
                                               std::chrono::milliseconds limit = std::chrono::seconds(20));

    // The names of the files in the product folder, sorted.
    std::vector<std::string> ProductFiles() const;
    // What the program wrote on its output and error output.
    std::string ProgramOutput() const;

    relaydesk::testing::TempDir dir;
    std::string product = dir.file("product");
    std::string vendor = dir.file("vendor");
    std::string registry = dir.file("registry");
    pid_t pid = -1;
};

// How a process ended, in words: "exit status 0", "signal 11".
std::string DescribeEnd(int status);

}  // namespace relaydesk::display
