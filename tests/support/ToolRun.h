#pragma once
// Runs one of the project's command-line tools as a real child process, through the
// shell (on Windows with CreateProcess), with its standard streams in files of a
// temporary folder.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#endif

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

#ifdef _WIN32
// `arg` as one argument of a Windows command line, as the C runtime splits it again:
// quoted when it is empty or holds a blank or a quote; backslashes are doubled only
// before a quote.
inline std::string CommandLineQuoted(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, '\\');
    return quoted + "\"";
}

// Runs `program` with `args` and `input` on its standard input; `dir` holds the
// streams' files. The arguments are UTF-8, as typed on Linux: the command line reaches
// the program in UTF-16, as a Windows user's typing does.
inline ToolOutcome RunTool(const std::string& program, const std::vector<std::string>& args, const TempDir& dir,
                           const std::string& input = "") {
    files::ReplaceFileContents(dir.file("stdin"), input);
    std::string command = CommandLineQuoted(program);
    for (const std::string& arg : args) command += " " + CommandLineQuoted(arg);
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    auto open = [&](const char* name, DWORD access, DWORD disposition) {
        return ::CreateFileA(dir.file(name).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                             disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = open("stdin", GENERIC_READ, OPEN_EXISTING);
    startup.hStdOutput = open("stdout", GENERIC_WRITE, CREATE_ALWAYS);
    startup.hStdError = open("stderr", GENERIC_WRITE, CREATE_ALWAYS);
    PROCESS_INFORMATION started{};
    std::wstring wide(command.size() + 1, L'\0');
    wide.resize(static_cast<std::size_t>(::MultiByteToWideChar(CP_UTF8, 0, command.data(), static_cast<int>(command.size()),
                                                               wide.data(), static_cast<int>(wide.size()))));
    const bool ran = ::CreateProcessW(nullptr, wide.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                      &started);
    for (HANDLE stream : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) ::CloseHandle(stream);
    EXPECT_TRUE(ran) << command;
    DWORD exitCode = 255;
    if (ran) {
        ::WaitForSingleObject(started.hProcess, INFINITE);
        ::GetExitCodeProcess(started.hProcess, &exitCode);
        ::CloseHandle(started.hProcess);
        ::CloseHandle(started.hThread);
    }
    return {static_cast<int>(exitCode), files::ReadAllText(dir.file("stdout")), files::ReadAllText(dir.file("stderr"))};
}
#else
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
#endif

}  // namespace relaydesk::testing
