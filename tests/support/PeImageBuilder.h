#pragma once
// Builds small but well-formed PE32 / PE32+ images with a resource section that
// holds one version resource, so that the version reader can be tested on real files
// of known content. The offsets of the interesting structures are returned with the
// bytes, so that tests can damage exactly one field.
#include <cstdint>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

namespace relaydesk::testing {

struct FileVersionQuad {
    std::uint16_t major = 0, minor = 0, build = 0, revision = 0;
};

struct PeImage {
    std::string bytes;
    std::size_t peHeader = 0;        // "PE\0\0"
    std::size_t optionalHeader = 0;  // magic
    std::size_t resourceDirectoryEntry = 0;  // RVA and size of the resource data directory
    std::size_t sectionTable = 0;
    std::size_t resourceTree = 0;    // root resource directory (start of .rsrc data)
    std::size_t dataEntry = 0;       // resource data entry (RVA, size)
    std::size_t versionResource = 0;
    std::size_t versionSize = 0;
};

inline void PutU16(std::string& bytes, std::size_t at, std::uint32_t value) {
    if (bytes.size() < at + 2) bytes.resize(at + 2, '\0');
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

inline void PutU32(std::string& bytes, std::size_t at, std::uint32_t value) {
    PutU16(bytes, at, value & 0xFFFF);
    PutU16(bytes, at + 2, value >> 16);
}

// A VS_VERSIONINFO root block with its fixed version block and no children.
inline std::string VersionResourceBytes(FileVersionQuad v) {
    std::string block;
    const std::string key = "VS_VERSION_INFO";
    PutU16(block, 2, 52);  // value length
    PutU16(block, 4, 0);   // binary value
    for (std::size_t i = 0; i <= key.size(); ++i)
        PutU16(block, 6 + 2 * i, i < key.size() ? static_cast<unsigned char>(key[i]) : 0);
    block.resize(40, '\0');  // padding to a 4-byte boundary
    const std::uint32_t ms = std::uint32_t{v.major} << 16 | v.minor;
    const std::uint32_t ls = std::uint32_t{v.build} << 16 | v.revision;
    const std::uint32_t fields[13] = {0xFEEF04BD, 0x00010000, ms, ls, ms, ls, 0x3F, 0, 0x40004, 2, 0, 0, 0};
    for (std::size_t i = 0; i < 13; ++i) PutU32(block, 40 + 4 * i, fields[i]);
    PutU16(block, 0, static_cast<std::uint32_t>(block.size()));
    return block;
}

// A PE image (PE32, or PE32+ when `pe32Plus`) with one ".rsrc" section. With a version,
// the section holds a resource of type 16 (version), name 1, language 0x409; without
// one it holds a resource of type 3 (icon) instead.
inline PeImage BuildPeImage(std::optional<FileVersionQuad> version, bool pe32Plus = false) {
    constexpr std::uint32_t kSectionRva = 0x1000;
    constexpr std::uint32_t kRawOffset = 0x200;
    PeImage image;
    std::string& b = image.bytes;
    b.assign(kRawOffset, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    image.peHeader = 0x40;
    PutU32(b, 0x3C, static_cast<std::uint32_t>(image.peHeader));
    b.replace(image.peHeader, 4, std::string("PE\0\0", 4));
    const std::size_t coff = image.peHeader + 4;
    const std::uint32_t optionalSize = pe32Plus ? 240 : 224;
    PutU16(b, coff, pe32Plus ? 0x8664 : 0x14C);
    PutU16(b, coff + 2, 1);  // one section
    PutU16(b, coff + 16, optionalSize);
    PutU16(b, coff + 18, 0x2102);  // executable DLL
    image.optionalHeader = coff + 20;
    PutU16(b, image.optionalHeader, pe32Plus ? 0x20B : 0x10B);
    const std::size_t directories = image.optionalHeader + (pe32Plus ? 112 : 96);
    PutU32(b, directories - 4, 16);  // number of data directories
    image.resourceDirectoryEntry = directories + 2 * 8;
    image.sectionTable = image.optionalHeader + optionalSize;

    // Resource tree: root (type) -> names -> languages -> data entry -> bytes.
    std::string tree;
    const std::string resource = version ? VersionResourceBytes(*version) : std::string(16, '\x11');
    PutU16(tree, 14, 1);
    PutU32(tree, 16, version ? 16 : 3);
    PutU32(tree, 20, 0x80000000u | 24);
    PutU16(tree, 24 + 14, 1);
    PutU32(tree, 24 + 16, 1);
    PutU32(tree, 24 + 20, 0x80000000u | 48);
    PutU16(tree, 48 + 14, 1);
    PutU32(tree, 48 + 16, 0x409);
    PutU32(tree, 48 + 20, 72);
    PutU32(tree, 72, kSectionRva + 88);
    PutU32(tree, 76, static_cast<std::uint32_t>(resource.size()));
    tree.resize(88, '\0');
    tree += resource;
    const std::uint32_t rawSize = static_cast<std::uint32_t>((tree.size() + 0x1FF) & ~std::size_t{0x1FF});

    PutU32(b, image.resourceDirectoryEntry, kSectionRva);
    PutU32(b, image.resourceDirectoryEntry + 4, static_cast<std::uint32_t>(tree.size()));
    b.replace(image.sectionTable, 6, ".rsrc");
    PutU32(b, image.sectionTable + 8, static_cast<std::uint32_t>(tree.size()));
    PutU32(b, image.sectionTable + 12, kSectionRva);
    PutU32(b, image.sectionTable + 16, rawSize);
    PutU32(b, image.sectionTable + 20, kRawOffset);
    PutU32(b, image.sectionTable + 36, 0x40000040);  // initialised, readable data

    image.resourceTree = kRawOffset;
    image.dataEntry = kRawOffset + 72;
    image.versionResource = kRawOffset + 88;
    image.versionSize = resource.size();
    b.resize(kRawOffset, '\0');
    b += tree;
    b.resize(kRawOffset + rawSize, '\0');
    return image;
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace relaydesk::testing
