#pragma once
// The version resource of a program file (PE32 or PE32+ image: .exe, .dll, .ocx) and
// its fixed version block. The calls have the shape of the system's
// version-information calls: ask the size, read the resource, then query its root
// block ("\") for the fixed block. On Windows the size and the resource come from the
// system (GetFileVersionInfoSizeA, GetFileVersionInfoA); on Linux they are read
// straight from the file's resource section.
//
// Every offset and length taken from the file is checked before it is used; a file
// that is not a PE image, or whose headers or resource tree are damaged, simply has
// no version resource.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace relaydesk::fileversion {

// The fixed version block (52 bytes in the file, little-endian fields in this order).
struct FixedFileInfo {
    std::uint32_t signature = 0;  // always kFixedFileInfoSignature
    std::uint32_t strucVersion = 0;
    std::uint32_t fileVersionMS = 0;  // major << 16 | minor
    std::uint32_t fileVersionLS = 0;  // build << 16 | revision
    std::uint32_t productVersionMS = 0;
    std::uint32_t productVersionLS = 0;
    std::uint32_t fileFlagsMask = 0;
    std::uint32_t fileFlags = 0;
    std::uint32_t fileOS = 0;
    std::uint32_t fileType = 0;
    std::uint32_t fileSubtype = 0;
    std::uint32_t fileDateMS = 0;
    std::uint32_t fileDateLS = 0;
};

inline constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
inline constexpr std::size_t kFixedFileInfoSize = 52;

// Size in bytes of the file's version resource; 0 when the file cannot be read or
// holds none. The system's answer on Windows can be larger than the resource: it
// leaves room for the system's own use, and reading that many bytes is always enough.
std::uint32_t FileVersionInfoSize(const std::string& path);

// At most `size` bytes of the file's version resource; nothing when the file cannot
// be read or holds none.
std::optional<std::string> FileVersionInfo(const std::string& path, std::uint32_t size);

// The fixed version block of a version resource (its root block, "\"): nothing when
// the resource is cut short, is not a version resource, or carries no fixed block.
std::optional<FixedFileInfo> VerQueryFixedFileInfo(std::string_view versionResource);

// The version resource inside a whole PE image held in memory; nothing when there is
// none or the image is malformed. The view points into `image`.
std::optional<std::string_view> FindVersionResource(std::string_view image);

}  // namespace relaydesk::fileversion
