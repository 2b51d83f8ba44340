#pragma once
// What the process tests read back from the programs they start (files those programs
// write, and the arguments a recording program saw, each followed by a NUL), and the
// command lines both systems' tests start a recording program with.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace relaydesk::process::testing {

using Words = std::vector<std::string>;

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

inline Words recorded(const std::string& record) {
    Words words;
    std::string content = readFile(record);
    size_t start = 0;
    for (size_t end; (end = content.find('\0', start)) != std::string::npos; start = end + 1) {
        words.push_back(content.substr(start, end - start));
    }
    return words;
}

// True once the file exists; false when it has not appeared within ten seconds.
inline bool waitForFile(const std::string& path) {
    for (int i = 0; i < 1000; ++i) {
        if (std::filesystem::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A command line that starts the recording program "Record.exe" of the program's
// directory, and the arguments the program receives.
struct ArgumentCase {
    std::string line;
    Words arguments;
};

// `recordPath` is the recording program's full path.
inline std::vector<ArgumentCase> ArgumentCases(const std::string& recordPath) {
    return {
        {"Record.exe", {}},
        {R"(Record.exe "a b" a\"b "" c\\d e\\\\"f g" "x""y")", {"a b", "a\"b", "", R"(c\\d)", R"(e\\f g)", "x\"y"}},
        {"Record.exe /u FILE=Upgrade.sql", {"/u", "FILE=Upgrade.sql"}},
        {"Record x", {"x"}},  // a name without extension finds the .exe
        {"\"" + recordPath + "\"\t\"quoted program\"", {"quoted program"}},
        {"\"" + recordPath + "\"next arg", {"next", "arg"}},
        {"Record.exe caf\xE9 \x80", {"caf\xE9", "\x80"}},  // ANSI bytes (Windows-1252)
    };
}

}  // namespace relaydesk::process::testing
