#pragma once
// Runs one of the project's command-line tools as a real child process, through the
// shell, with its standard streams in files of a temporary folder.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files/Files.h"
#include "tests/support/TempDir.h"

namespace relaydesk::testing {

struct ToolOutcome {
    int exitCode;
    std::string out;
    std::string err;
};

// `arg` as one word for the shell.
inline std::string ShellQuoted(const std::string& arg) {
    std::string quoted = "'";
    for (char c : arg) quoted += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs `program` with `args` and `input` on its standard input; `dir` holds the
// streams' files.
inline ToolOutcome RunTool(const std::string& program, const std::vector<std::string>& args, const TempDir& dir,
                           const std::string& input = "") {
    files::ReplaceFileContents(dir.file("stdin"), input);
    std::string command = ShellQuoted(program);
    for (const std::string& arg : args) command += " " + ShellQuoted(arg);
    command += " <" + ShellQuoted(dir.file("stdin")) + " >" + ShellQuoted(dir.file("stdout")) + " 2>" +
               ShellQuoted(dir.file("stderr"));
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status)) << command;
    return {WEXITSTATUS(status), files::ReadAllText(dir.file("stdout")), files::ReadAllText(dir.file("stderr"))};
}

}  // namespace relaydesk::testing
