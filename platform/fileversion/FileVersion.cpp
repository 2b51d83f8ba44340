// Version resources read from PE images. The image is walked with bounds-checked
// little-endian reads only: DOS header -> PE headers -> resource data directory ->
// section that holds it -> resource tree (type 16, then the name, then the language)
// -> data entry -> the resource bytes.
#include "platform/fileversion/FileVersion.h"

#include <algorithm>
#include <array>

namespace relaydesk::fileversion {
namespace {

constexpr std::uint32_t kResourceTypeVersion = 16;
constexpr std::uint32_t kVersionResourceName = 1;
constexpr std::uint32_t kHighBit = 0x80000000u;

// Bounds-checked little-endian reads from a byte view.
class Bytes {
public:
    explicit Bytes(std::string_view data) : data_(data) {}

    bool has(std::uint64_t offset, std::uint64_t length) const {
        return offset <= data_.size() && length <= data_.size() - offset;
    }
    std::optional<std::uint16_t> u16(std::uint64_t offset) const {
        if (!has(offset, 2)) return std::nullopt;
        return static_cast<std::uint16_t>(byte(offset) | byte(offset + 1) << 8);
    }
    std::optional<std::uint32_t> u32(std::uint64_t offset) const {
        if (!has(offset, 4)) return std::nullopt;
        return static_cast<std::uint32_t>(byte(offset) | byte(offset + 1) << 8 |
                                          byte(offset + 2) << 16) |
               static_cast<std::uint32_t>(byte(offset + 3)) << 24;
    }
    std::optional<std::string_view> slice(std::uint64_t offset, std::uint64_t length) const {
        if (!has(offset, length)) return std::nullopt;
        return data_.substr(static_cast<size_t>(offset), static_cast<size_t>(length));
    }
    std::string_view view() const { return data_; }

private:
    std::uint32_t byte(std::uint64_t offset) const {
        return static_cast<unsigned char>(data_[static_cast<size_t>(offset)]);
    }
    std::string_view data_;
};

struct Section {
    std::uint32_t virtualAddress;
    std::uint32_t rawSize;
    std::uint32_t rawOffset;
};

// Where the resource data directory points, and the section that holds it.
struct ResourceSection {
    std::uint32_t directoryRva;
    std::string_view bytes;  // from the resource directory to the end of its section's data
};

std::optional<ResourceSection> locateResources(const Bytes& image) {
    if (image.slice(0, 2) != std::optional<std::string_view>("MZ")) return std::nullopt;
    auto peOffset = image.u32(0x3C);
    if (!peOffset || image.slice(*peOffset, 4) != std::optional<std::string_view>(std::string_view("PE\0\0", 4)))
        return std::nullopt;
    const std::uint64_t coff = std::uint64_t{*peOffset} + 4;
    auto sectionCount = image.u16(coff + 2);
    auto optionalSize = image.u16(coff + 16);
    if (!sectionCount || !optionalSize) return std::nullopt;
    const std::uint64_t optional = coff + 20;
    auto magic = image.u16(optional);
    if (!magic) return std::nullopt;
    std::uint64_t directoryCountAt = 0;
    if (*magic == 0x10B) directoryCountAt = 92;        // PE32
    else if (*magic == 0x20B) directoryCountAt = 108;  // PE32+
    else return std::nullopt;
    constexpr std::uint32_t kResourceDirectoryIndex = 2;
    const std::uint64_t resourceEntryAt = directoryCountAt + 4 + 8 * kResourceDirectoryIndex;
    auto directoryCount = image.u32(optional + directoryCountAt);
    if (!directoryCount || *directoryCount <= kResourceDirectoryIndex ||
        resourceEntryAt + 8 > *optionalSize)
        return std::nullopt;
    auto resourceRva = image.u32(optional + resourceEntryAt);
    auto resourceSize = image.u32(optional + resourceEntryAt + 4);
    if (!resourceRva || !resourceSize || *resourceRva == 0 || *resourceSize == 0) return std::nullopt;

    const std::uint64_t sectionTable = optional + *optionalSize;
    if (!image.has(sectionTable, 40ull * *sectionCount)) return std::nullopt;
    for (std::uint32_t i = 0; i < *sectionCount; ++i) {
        const std::uint64_t at = sectionTable + 40ull * i;
        auto va = image.u32(at + 12);
        auto rawSize = image.u32(at + 16);
        auto rawOffset = image.u32(at + 20);
        if (!va || !rawSize || !rawOffset) return std::nullopt;
        if (*resourceRva < *va || *resourceRva - *va >= *rawSize) continue;
        const std::uint64_t start = std::uint64_t{*rawOffset} + (*resourceRva - *va);
        const std::uint64_t end = std::uint64_t{*rawOffset} + *rawSize;
        if (!image.has(start, 0)) return std::nullopt;
        const std::uint64_t available = image.view().size() - start;
        auto bytes = image.slice(start, std::min(end - start, available));
        if (!bytes) return std::nullopt;
        return ResourceSection{*resourceRva, *bytes};
    }
    return std::nullopt;
}

// One step down the resource tree: the entry with `wantedId` (or, when the directory
// has none, its first entry; with no wanted id, simply the first entry). Returns the
// entry's offset field (high bit: a further directory), relative to the tree's start.
std::optional<std::uint32_t> chooseEntry(const Bytes& tree, std::uint32_t directory,
                                         std::optional<std::uint32_t> wantedId, bool fallBackToFirst) {
    auto named = tree.u16(std::uint64_t{directory} + 12);
    auto numbered = tree.u16(std::uint64_t{directory} + 14);
    if (!named || !numbered) return std::nullopt;
    const std::uint32_t count = std::uint32_t{*named} + *numbered;
    if (!tree.has(std::uint64_t{directory} + 16, 8ull * count)) return std::nullopt;
    std::optional<std::uint32_t> first;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t entry = std::uint64_t{directory} + 16 + 8ull * i;
        auto name = tree.u32(entry);
        auto target = tree.u32(entry + 4);
        if (!name || !target) return std::nullopt;
        if (!first) first = *target;
        if (!wantedId) return *target;
        if ((*name & kHighBit) == 0 && *name == *wantedId) return *target;
    }
    if (fallBackToFirst) return first;
    return std::nullopt;
}

// A directory offset (high bit set) turned into a plain offset, or nothing for a leaf.
std::optional<std::uint32_t> subdirectory(std::uint32_t target) {
    if ((target & kHighBit) == 0) return std::nullopt;
    return target & ~kHighBit;
}

}  // namespace

std::optional<std::string_view> FindVersionResource(std::string_view imageBytes) {
    const Bytes image(imageBytes);
    auto section = locateResources(image);
    if (!section) return std::nullopt;
    const Bytes tree(section->bytes);

    auto byType = chooseEntry(tree, 0, kResourceTypeVersion, false);
    auto names = byType ? subdirectory(*byType) : std::nullopt;
    if (!names) return std::nullopt;
    auto byName = chooseEntry(tree, *names, kVersionResourceName, true);
    auto languages = byName ? subdirectory(*byName) : std::nullopt;
    if (!languages) return std::nullopt;
    auto byLanguage = chooseEntry(tree, *languages, std::nullopt, false);
    if (!byLanguage || subdirectory(*byLanguage)) return std::nullopt;

    // The data entry gives the resource's address as an image address (RVA).
    auto dataRva = tree.u32(*byLanguage);
    auto dataSize = tree.u32(std::uint64_t{*byLanguage} + 4);
    if (!dataRva || !dataSize || *dataRva < section->directoryRva) return std::nullopt;
    return tree.slice(*dataRva - section->directoryRva, *dataSize);
}

std::optional<FixedFileInfo> VerQueryFixedFileInfo(std::string_view versionResource) {
    // Root block: length, value length, type, the key "VS_VERSION_INFO" in UTF-16 with
    // its terminating zero, padding to a 4-byte boundary, then the value.
    static constexpr std::string_view kKey = "VS_VERSION_INFO";
    const Bytes block(versionResource);
    auto length = block.u16(0);
    auto valueLength = block.u16(2);
    if (!length || !valueLength || *length > versionResource.size()) return std::nullopt;
    const Bytes root(versionResource.substr(0, *length));
    for (size_t i = 0; i <= kKey.size(); ++i) {
        auto unit = root.u16(6 + 2 * i);
        const std::uint16_t expected = i < kKey.size() ? static_cast<unsigned char>(kKey[i]) : 0;
        if (!unit || *unit != expected) return std::nullopt;
    }
    const std::uint64_t keyEnd = 6 + 2 * (kKey.size() + 1);
    const std::uint64_t valueAt = (keyEnd + 3) & ~std::uint64_t{3};
    if (*valueLength < kFixedFileInfoSize || !root.has(valueAt, kFixedFileInfoSize)) return std::nullopt;

    std::array<std::uint32_t, 13> fields{};
    for (size_t i = 0; i < fields.size(); ++i) fields[i] = *root.u32(valueAt + 4 * i);
    if (fields[0] != kFixedFileInfoSignature) return std::nullopt;
    return FixedFileInfo{fields[0], fields[1], fields[2],  fields[3],  fields[4],  fields[5], fields[6],
                         fields[7], fields[8], fields[9], fields[10], fields[11], fields[12]};
}

}  // namespace relaydesk::fileversion
