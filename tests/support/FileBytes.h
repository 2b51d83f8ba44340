#pragma once
// A file's bytes read whole, and a file written with exactly the bytes given.
#include <fstream>
#include <iterator>
#include <string>

namespace relaydesk::testing {

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace relaydesk::testing
