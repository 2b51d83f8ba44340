/*
 * Tests the version-resource reader against PE images built by the test support code, in both the
 * PE32 and the PE32+ layout. FileVersionInfoSize and FileVersionInfo read the resource from a
 * file, FindVersionResource finds it in bytes held in memory, and VerQueryFixedFileInfo picks the
 * fixed block out of a resource, so every check runs through that chain in that order. The builder
 * records where each header, the resource tree, the data entry and the version block lie, which
 * lets a test damage one field at a time. On Windows the result is also compared with what the
 * system's own query finds in a system library. Damaged input must come back as an empty result,
 * and any span that is returned must lie inside the image.
 */
#include "platform/fileversion/FileVersion.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/PeImageBuilder.h"
#include "tests/support/TempDir.h"

namespace relaydesk::fileversion {
namespace {

using relaydesk::testing::BuildPeImage;
using relaydesk::testing::FileVersionQuad;
using relaydesk::testing::PeImage;
using relaydesk::testing::PutU16;
using relaydesk::testing::PutU32;
using relaydesk::testing::TempDir;
using relaydesk::testing::WriteBytes;

// Chains the calls the way a caller does: the size first, then a read of that many bytes, then the
// query. It gives nullopt when the size is 0 or the read fails.
std::optional<FixedFileInfo> fixedInfoOfFile(const std::string& path) {
    auto size = FileVersionInfoSize(path);
    if (size == 0) return std::nullopt;
    auto resource = FileVersionInfo(path, size);
    if (!resource) return std::nullopt;
    return VerQueryFixedFileInfo(*resource);
}

// One image to build: the PE32+ layout or PE32, and the version quad that goes into it.
struct ImageCase {
    bool pe32Plus;
    FileVersionQuad version;
};

class FileVersionFromFile : public ::testing::TestWithParam<ImageCase> {};

TEST_P(FileVersionFromFile, ReadsTheFixedBlockThatWasWritten) {
    TempDir dir;
    const auto& c = GetParam();
    PeImage image = BuildPeImage(c.version, c.pe32Plus);
    WriteBytes(dir.file("component.ocx"), image.bytes);

#ifdef _WIN32
    // The system's size leaves room after the resource for the system's own use.
    EXPECT_GE(FileVersionInfoSize(dir.file("component.ocx")), image.versionSize);
#else
    // Off Windows the size is exactly the resource's size, with no extra room.
    EXPECT_EQ(FileVersionInfoSize(dir.file("component.ocx")), image.versionSize);
#endif
    auto info = fixedInfoOfFile(dir.file("component.ocx"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->signature, kFixedFileInfoSignature);
    // The quad is packed 16 bits to a part: {4, 74, 8702, 0} gives MS = 4 << 16 | 74 = 0x0004004A
    // and LS = 8702 << 16 = 0x21FE0000. Widening to uint32_t before the shift keeps 65535 << 16 =
    // 0xFFFF0000 in an unsigned type.
    EXPECT_EQ(info->fileVersionMS, std::uint32_t{c.version.major} << 16 | c.version.minor);
    EXPECT_EQ(info->fileVersionLS, std::uint32_t{c.version.build} << 16 | c.version.revision);
    EXPECT_EQ(info->fileOS, 0x40004u);
    EXPECT_EQ(info->fileType, 2u);
}

// Both layouts with the same quad, a version with a zero minor and build but a non-zero revision,
// and the largest value of every part.
INSTANTIATE_TEST_SUITE_P(Images, FileVersionFromFile,
                         ::testing::Values(ImageCase{false, {4, 74, 8702, 0}},
                                           ImageCase{true, {4, 74, 8702, 0}},
                                           ImageCase{false, {6, 0, 0, 5}},
                                           ImageCase{true, {65535, 65535, 65535, 65535}}));

#ifdef _WIN32
// A library of the system itself: the fixed block read from the resource the system
// gives is the one the system's own query finds in it.
TEST(FileVersion, ASystemLibrarysFixedBlockIsTheOneTheSystemFinds) {
    char folder[MAX_PATH] = {};
    ASSERT_GT(::GetSystemDirectoryA(folder, MAX_PATH), 0u);
    const std::string path = std::string(folder) + "\\kernel32.dll";
    // The size comes from the reader under test, and the system read below is given the same size.
    const std::uint32_t size = FileVersionInfoSize(path);
    ASSERT_GT(size, 0u);
    auto resource = FileVersionInfo(path, size);
    ASSERT_TRUE(resource);
    auto info = VerQueryFixedFileInfo(*resource);
    ASSERT_TRUE(info);

    std::string buffer(size, '\0');
    ASSERT_TRUE(::GetFileVersionInfoA(path.c_str(), 0, size, buffer.data()));
    void* block = nullptr;
    UINT length = 0;
    // The query "\\" names the root block, which is the fixed block, and its length must be the
    // system struct's size.
    ASSERT_TRUE(::VerQueryValueA(buffer.data(), "\\", &block, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto* system = static_cast<const VS_FIXEDFILEINFO*>(block);
    EXPECT_EQ(info->signature, system->dwSignature);
    EXPECT_EQ(info->fileVersionMS, system->dwFileVersionMS);
    EXPECT_EQ(info->fileVersionLS, system->dwFileVersionLS);
    EXPECT_EQ(info->productVersionMS, system->dwProductVersionMS);
    EXPECT_EQ(info->fileType, system->dwFileType);
}
#endif

// The size argument is a cap: 60 gives exactly 60 bytes, which are too few for the fixed block,
// while 64000 gives only the resource's own size.
TEST(FileVersion, ReadingLessThanTheWholeResourceGivesNoFixedBlock) {
    TempDir dir;
    PeImage image = BuildPeImage(FileVersionQuad{1, 2, 3, 4});
    WriteBytes(dir.file("a.dll"), image.bytes);
    auto cut = FileVersionInfo(dir.file("a.dll"), 60);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->size(), 60u);
    EXPECT_FALSE(VerQueryFixedFileInfo(*cut));
    auto larger = FileVersionInfo(dir.file("a.dll"), 64000);
    ASSERT_TRUE(larger);
    EXPECT_EQ(larger->size(), image.versionSize);
}

TEST(FileVersion, FilesWithoutAVersionResourceHaveSizeZero) {
    TempDir dir;
    WriteBytes(dir.file("icon-only.dll"), BuildPeImage(std::nullopt).bytes);
    WriteBytes(dir.file("empty.dll"), "");
    WriteBytes(dir.file("text.dll"), "MZ this is not a program");
    // The list also has a name that does not exist and an empty name. text.dll begins with the
    // same two letters as an image, but its 24 bytes end before offset 0x3C, where the PE header
    // offset is read.
    for (const char* name : {"icon-only.dll", "empty.dll", "text.dll", "missing.dll", ""}) {
        EXPECT_EQ(FileVersionInfoSize(dir.file(name)), 0u) << name;
        EXPECT_FALSE(FileVersionInfo(dir.file(name), 64000)) << name;
    }
}

// Every prefix shorter than the end of the version resource must give nothing, and the prefix that
// ends exactly there must succeed. Together these show that no read goes past the given length and
// that nothing after the resource is needed.
TEST(FileVersion, EveryCutOfTheImageBeforeTheResourceEndFindsNothing) {
    for (bool pe32Plus : {false, true}) {
        PeImage image = BuildPeImage(FileVersionQuad{1, 2, 3, 4}, pe32Plus);
        const std::size_t end = image.versionResource + image.versionSize;
        for (std::size_t length = 0; length < end; ++length)
            ASSERT_FALSE(FindVersionResource(std::string_view(image.bytes).substr(0, length))) << length;
        EXPECT_TRUE(FindVersionResource(std::string_view(image.bytes).substr(0, end)));
    }
}

// Damaging any one header or tree field must give "no resource", never a read
// outside the image.
struct Damage {
    // Used in the log messages of failed checks.
    const char* what;
    // Changes one field of a freshly built image in place, at the offsets the builder recorded.
    std::function<void(PeImage&)> apply;
};

// Offsets follow the PE layout: peHeader + 4 is the file header, its field at + 2 is the section
// count and its field at + 16 is the optional header's size.
TEST(FileVersion, DamagedFieldsGiveNoResource) {
    const std::vector<Damage> damages = {
        {"DOS signature", [](PeImage& i) { i.bytes[1] = 'X'; }},
        {"PE header offset past the end", [](PeImage& i) { PutU32(i.bytes, 0x3C, 0xFFFFFFF0u); }},
        {"PE signature", [](PeImage& i) { i.bytes[i.peHeader + 2] = 'X'; }},
        {"optional header magic", [](PeImage& i) { PutU16(i.bytes, i.optionalHeader, 0x107); }},
        {"optional header too small for the resource entry",
         [](PeImage& i) { PutU16(i.bytes, i.peHeader + 4 + 16, 96); }},
        {"two data directories only", [](PeImage& i) { PutU32(i.bytes, i.optionalHeader + 92, 2); }},
        {"no resource directory", [](PeImage& i) { PutU32(i.bytes, i.resourceDirectoryEntry, 0); }},
        {"resource address in no section",
         [](PeImage& i) { PutU32(i.bytes, i.resourceDirectoryEntry, 0x9000); }},
        {"no sections", [](PeImage& i) { PutU16(i.bytes, i.peHeader + 4 + 2, 0); }},
        {"many sections past the end", [](PeImage& i) { PutU16(i.bytes, i.peHeader + 4 + 2, 0xFFFF); }},
        {"section data past the end", [](PeImage& i) { PutU32(i.bytes, i.sectionTable + 20, 0x7FFFFFF0u); }},
        {"huge entry count", [](PeImage& i) { PutU16(i.bytes, i.resourceTree + 14, 0xFFFF); }},
        {"type directory that points back to itself",
         [](PeImage& i) { PutU32(i.bytes, i.resourceTree + 20, 0x80000000u); }},
        {"name directory past the end",
         [](PeImage& i) { PutU32(i.bytes, i.resourceTree + 20, 0x8FFFFFF0u); }},
        {"language entry that is a directory",
         [](PeImage& i) { PutU32(i.bytes, i.resourceTree + 48 + 20, 0x80000000u | 48); }},
        {"data address before the tree", [](PeImage& i) { PutU32(i.bytes, i.dataEntry, 0x10); }},
        {"data address past the end", [](PeImage& i) { PutU32(i.bytes, i.dataEntry, 0xFFFFFFF0u); }},
        {"data size past the end", [](PeImage& i) { PutU32(i.bytes, i.dataEntry + 4, 0xFFFFFFFFu); }},
    };
    for (bool pe32Plus : {false, true}) {
        for (const auto& damage : damages) {
            // A fresh image for each damage, so damages never add up.
            PeImage image = BuildPeImage(FileVersionQuad{1, 2, 3, 4}, pe32Plus);
            // In PE32+ the count of data directories is at optional header offset 108, not 92,
            // because fields before it are wider there. The damage's own lambda only fits PE32.
            if (pe32Plus && std::string_view(damage.what) == "two data directories only")
                PutU32(image.bytes, image.optionalHeader + 108, 2);
            else
                damage.apply(image);
            EXPECT_FALSE(FindVersionResource(image.bytes)) << damage.what << (pe32Plus ? " (PE32+)" : "");
        }
    }
}

TEST(FileVersion, DamagedVersionBlocksGiveNoFixedBlock) {
    // These damages leave the resource findable and break only the version block. The key starts
    // at + 6, after three 16-bit fields, and its 15 UTF-16 characters end at + 36. The fixed block
    // starts at + 40 and is 52 bytes long, so a length of 80 ends inside it.
    const std::vector<Damage> damages = {
        {"length beyond the resource", [](PeImage& i) { PutU16(i.bytes, i.versionResource, 0xFFFF); }},
        {"length that cuts the fixed block", [](PeImage& i) { PutU16(i.bytes, i.versionResource, 80); }},
        {"no value", [](PeImage& i) { PutU16(i.bytes, i.versionResource + 2, 0); }},
        {"wrong key", [](PeImage& i) { i.bytes[i.versionResource + 6] = 'W'; }},
        {"key without its end", [](PeImage& i) { i.bytes[i.versionResource + 6 + 30] = 'X'; }},
        {"signature", [](PeImage& i) { PutU32(i.bytes, i.versionResource + 40, 0xFEEF04BC); }},
    };
    for (const auto& damage : damages) {
        PeImage image = BuildPeImage(FileVersionQuad{1, 2, 3, 4});
        damage.apply(image);
        auto resource = FindVersionResource(image.bytes);
        // The resource itself must still be found; only the fixed-block query is expected to fail.
        ASSERT_TRUE(resource) << damage.what;
        EXPECT_FALSE(VerQueryFixedFileInfo(*resource)) << damage.what;
    }
}

// Flips the low bit, the high bit and then all bits of every byte up to the resource's end.
// Whenever a resource still comes back, it must lie within the buffer, and any fixed block found
// must still carry the signature.
TEST(FileVersion, AnyFlippedByteKeepsTheResultInsideTheImage) {
    for (bool pe32Plus : {false, true}) {
        const PeImage original = BuildPeImage(FileVersionQuad{1, 2, 3, 4}, pe32Plus);
        const std::size_t end = original.versionResource + original.versionSize;
        for (std::size_t at = 0; at < end; ++at) {
            for (unsigned char mask : {0x01, 0x80, 0xFF}) {
                std::string bytes = original.bytes;
                bytes[at] = static_cast<char>(bytes[at] ^ mask);
                auto resource = FindVersionResource(bytes);
                if (!resource) continue;
                // Compared with the flipped copy's own buffer, because that copy is the one that
                // was searched.
                ASSERT_GE(resource->data(), bytes.data()) << at;
                ASSERT_LE(resource->data() + resource->size(), bytes.data() + bytes.size()) << at;
                auto info = VerQueryFixedFileInfo(*resource);
                if (info) {
                    EXPECT_EQ(info->signature, kFixedFileInfoSignature);
                }
            }
        }
    }
}

}  // namespace
}  // namespace relaydesk::fileversion
