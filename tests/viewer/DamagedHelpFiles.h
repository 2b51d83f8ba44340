#pragma once
// Damaged copies of a compiled help file, made the way a bad disk, a bad download or a
// hostile author makes them: cut short, bytes flipped, a directory entry that states a
// huge size; and the places in a file that such damage is aimed at.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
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

inline std::uint32_t Read32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

inline void Write32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A number of the directory: 7 bits a byte, high bit set on all but the last.
inline std::uint64_t ReadEncint(const std::string& bytes, std::size_t& at) {
    std::uint64_t value = 0;
    unsigned char byte = 0;
    do {
        byte = static_cast<unsigned char>(bytes.at(at++));
        value = (value << 7) | (byte & 0x7F);
    } while (byte & 0x80);
    return value;
}

// The directory of a help file: its header ("ITSP") and its chunks.
struct Directory {
    std::size_t header = 0;      // where "ITSP" starts
    std::size_t firstChunk = 0;  // where chunk 0 starts
    std::uint32_t chunkSize = 0, chunks = 0;
    std::size_t Chunk(std::uint32_t number) const { return firstChunk + std::size_t{number} * chunkSize; }
};

inline Directory DirectoryOf(const std::string& bytes) {
    Directory directory;
    directory.header = bytes.find("ITSP");
    directory.firstChunk = directory.header + 0x54;
    directory.chunkSize = Read32(bytes, directory.header + 0x10);
    directory.chunks = Read32(bytes, directory.header + 0x2C);
    return directory;
}

// A directory entry: where its name and its numbers are, and the numbers.
struct DirectoryEntry {
    std::size_t chunk = 0;          // where its listing chunk starts
    std::size_t lengthAt = 0;       // where its length number starts
    std::size_t end = 0;            // where the next entry starts
    std::uint64_t section = 0, offset = 0, length = 0;
};

// The listing entry of `storedPath`; nothing when there is none.
inline std::optional<DirectoryEntry> FindEntry(const std::string& bytes, const std::string& storedPath) {
    const Directory directory = DirectoryOf(bytes);
    const std::string entry = std::string(1, static_cast<char>(storedPath.size())) + storedPath;
    for (std::size_t found = bytes.find(entry); found != std::string::npos; found = bytes.find(entry, found + 1)) {
        if (found < directory.firstChunk) continue;
        const std::size_t chunk = directory.Chunk(static_cast<std::uint32_t>((found - directory.firstChunk) / directory.chunkSize));
        if (bytes.compare(chunk, 4, "PMGL") != 0) continue;
        DirectoryEntry result;
        result.chunk = chunk;
        std::size_t at = found + entry.size();
        result.section = ReadEncint(bytes, at);
        result.offset = ReadEncint(bytes, at);
        result.lengthAt = at;
        result.length = ReadEncint(bytes, at);
        result.end = at;
        return result;
    }
    return std::nullopt;
}

// Where a file of the uncompressed section starts in the help file.
inline std::size_t UncompressedPlace(const std::string& bytes, const DirectoryEntry& entry) {
    std::uint64_t contentStart = Read32(bytes, 0x58) | (std::uint64_t{Read32(bytes, 0x5C)} << 32);
    return static_cast<std::size_t>(contentStart + entry.offset);
}

// The directory entry of `storedPath` states a length of 2^60 bytes. The entry's
// length number grows, so the rest of its directory chunk moves into the chunk's free
// space. False when the entry is not found or the chunk has no room.
inline bool WriteWithHugeStatedSize(const std::string& source, const std::string& storedPath,
                                    const std::string& target) {
    std::string bytes = ReadBytes(source);
    auto entry = FindEntry(bytes, storedPath);
    if (!entry) return false;
    const std::uint32_t chunkSize = DirectoryOf(bytes).chunkSize;
    std::string huge;
    for (int i = 8; i >= 0; --i) huge += static_cast<char>(((std::uint64_t{1} << 60) >> (7 * i) & 0x7F) | (i ? 0x80 : 0));
    const std::size_t oldLength = entry->end - entry->lengthAt;
    const std::size_t grow = huge.size() - oldLength;
    const std::uint32_t freeSpace = Read32(bytes, entry->chunk + 4);
    if (freeSpace < grow) return false;
    const std::size_t usedEnd = entry->chunk + chunkSize - freeSpace;
    std::string moved = bytes.substr(entry->end, usedEnd - entry->end);
    bytes.replace(entry->lengthAt, usedEnd - entry->lengthAt, huge + moved);
    bytes.erase(entry->lengthAt + huge.size() + moved.size(), grow);  // the chunk keeps its size
    Write32(bytes, entry->chunk + 4, freeSpace - static_cast<std::uint32_t>(grow));
    WriteBytes(target, bytes);
    return true;
}

}  // namespace relaydesk::viewer::testing
