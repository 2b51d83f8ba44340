#pragma once
// Damaged copies of a compiled help file, made the way a bad disk or a bad download
// makes them: cut short, bytes flipped, or a directory entry that states a huge size.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace relaydesk::viewer::testing {

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline void WriteCut(const std::string& source, std::size_t length, const std::string& target) {
    WriteBytes(target, ReadBytes(source).substr(0, length));
}

// Flips one byte in every 200 or so, past the file's first header, chosen by `seed`.
inline void WriteFlipped(const std::string& source, unsigned seed, const std::string& target) {
    std::string bytes = ReadBytes(source);
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> place(0x60, bytes.size() - 1);
    for (std::size_t i = 0; i < bytes.size() / 200; ++i) bytes[place(random)] ^= static_cast<char>(1 + random() % 255);
    WriteBytes(target, bytes);
}

// The directory entry of `storedPath` states a length of 2^60 bytes. The entry's
// length number grows, so the rest of its directory chunk moves into the chunk's free
// space. False when the entry is not found or the chunk has no room.
inline bool WriteWithHugeStatedSize(const std::string& source, const std::string& storedPath,
                                    const std::string& target) {
    std::string bytes = ReadBytes(source);
    auto readEncint = [&](std::size_t& at) {
        std::uint64_t value = 0;
        unsigned char byte = 0;
        do {
            byte = static_cast<unsigned char>(bytes.at(at++));
            value = (value << 7) | (byte & 0x7F);
        } while (byte & 0x80);
        return value;
    };
    auto read32 = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
        return value;
    };
    const std::size_t itsp = bytes.find("ITSP");
    if (itsp == std::string::npos) return false;
    const std::uint32_t chunkSize = read32(itsp + 16);
    const std::string entry = std::string(1, static_cast<char>(storedPath.size())) + storedPath;
    for (std::size_t found = bytes.find(entry); found != std::string::npos; found = bytes.find(entry, found + 1)) {
        const std::size_t chunk = bytes.rfind("PMGL", found);
        if (chunk == std::string::npos || found - chunk >= chunkSize) continue;
        std::size_t at = found + entry.size();
        readEncint(at);  // section
        readEncint(at);  // offset
        const std::size_t lengthStart = at;
        readEncint(at);
        const std::size_t oldLength = at - lengthStart;
        std::string huge;
        for (int i = 8; i >= 0; --i) huge += static_cast<char>(((std::uint64_t{1} << 60) >> (7 * i) & 0x7F) | (i ? 0x80 : 0));
        const std::size_t grow = huge.size() - oldLength;
        const std::uint32_t freeSpace = read32(chunk + 4);
        if (freeSpace < grow) return false;
        const std::size_t usedEnd = chunk + chunkSize - freeSpace;
        std::string moved = bytes.substr(at, usedEnd - at);
        bytes.replace(lengthStart, usedEnd - lengthStart, huge + moved);
        bytes.erase(lengthStart + huge.size() + moved.size(), grow);  // the chunk keeps its size
        const std::uint32_t newFree = freeSpace - static_cast<std::uint32_t>(grow);
        for (int i = 0; i < 4; ++i) bytes[chunk + 4 + i] = static_cast<char>((newFree >> (8 * i)) & 0xFF);
        WriteBytes(target, bytes);
        return true;
    }
    return false;
}

}  // namespace relaydesk::viewer::testing
