#pragma once
// What the process tests read back from the programs they start: files those programs
// write, and the arguments a recording program saw, each followed by a NUL.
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

}  // namespace relaydesk::process::testing
