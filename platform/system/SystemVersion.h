#pragma once
// The operating system's version, in the shape of the system's version record.
//
// Windows: the running system's true version (major, minor, build, platform id 2 and
// the service-pack text), whatever the program's manifest says.
//
// Linux answers with fixed numbers: the NT family (platform id 2), version 5.1, build
// 2600, no service-pack text. Callers use this record to ask which services the system
// offers, not to show it; these numbers name the oldest generation that has everything
// the platform layer provides (long path names, version resources of files), so
// callers take their full-service paths. The kernel's own version says nothing about
// those services and is not used.
#include <cstdint>
#include <string>

namespace relaydesk::systemversion {

inline constexpr std::uint32_t kPlatformWin32s = 0;
inline constexpr std::uint32_t kPlatformWindows = 1;
inline constexpr std::uint32_t kPlatformNt = 2;

// The record's size as the caller must set it before the call.
inline constexpr std::uint32_t kVersionRecordSize = 148;

struct VersionRecord {
    std::uint32_t dwOSVersionInfoSize = 0;
    std::uint32_t dwMajorVersion = 0;
    std::uint32_t dwMinorVersion = 0;
    std::uint32_t dwBuildNumber = 0;
    std::uint32_t dwPlatformId = 0;
    std::string szCSDVersion;  // at most 127 characters
};

// Fills the record and returns true; returns false and leaves it as it was when its
// size field is not kVersionRecordSize (or, on Windows, when the system gives no
// version).
bool ReadSystemVersion(VersionRecord& info);

}  // namespace relaydesk::systemversion
