// Version texts, version tables and short-path completion for the engine checks.
#include "help/EngineChecks.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/longpath/LongPath.h"

namespace relaydesk::help {
namespace {

struct Row {
    long code;
    const char* text;
};

// Minimum versions by code. 274 and 275 are the two further browser minimums the
// class holds (5.01 and the 5.5 Platform Preview).
constexpr Row kMinimumHHVersions[] = {
    {16, "4.72.7290"}, {17, "4.72.7323"}, {18, "4.72.7325"}, {19, "4.72.8164.0"},
    {20, "4.73.8252"}, {21, "4.73.8412"}, {22, "4.73.8474"}, {23, "4.73.8561"},
    {24, "4.74.8566"}, {25, "4.74.8637"}, {26, "4.74.8702"},
};

constexpr Row kMinimumIEVersions[] = {
    {256, "4.70.1155"},      {257, "4.70.1158"},      {258, "4.70.1215"},      {259, "4.70.1300"},
    {260, "4.71.1008.3"},    {261, "4.71.1712.5"},    {262, "4.72.2106.7"},    {263, "4.72.3110.03"},
    {264, "4.72.3612.1707"}, {265, "5.00.0518.5"},    {266, "5.00.0910.1308"}, {267, "5.00.2014.213"},
    {268, "5.00.2314.1000"}, {269, "5.00.2614.3500"}, {270, "5.0.2717.2000"},  {271, "5.00.2721.1400"},
    {272, "5.00.2919.800"},  {273, "5.00.2919.3800"}, {274, "5.00.2919.6307"}, {275, "5.50.3825.1300"},
};

using NamePair = std::pair<const char*, const char*>;

constexpr NamePair kHHFriendlyNames[] = {
    {"4.72.7290.00", "1.0"},
    {"4.72.7323.00", "1.1"},
    {"4.72.7325.00", "1.1a"},
    {"4.72.8164.00", "1.1b"},
    {"4.73.8252.00", "1.2"},
    {"4.73.8412.00", "1.21"},
    {"4.73.8474.00", "1.21a"},
    {"4.73.8561.00", "1.22"},
    {"4.74.8566.00", "1.3 Windows 2000 Beta"},
    {"4.74.8637.00", "1.3 IE 5.5 Platform Preview Beta"},
    {"4.74.8702.00", "1.3"},
};

constexpr NamePair kIEFriendlyNames[] = {
    {"4.70.1155.0000", "3.0"},
    {"4.70.1158.0000", "3.0 OSR2"},
    {"4.70.1215.0000", "3.02"},
    {"4.70.1300.0000", "3.02"},
    {"4.71.1008.3000", "4.0 PP2"},
    {"4.71.1712.5000", "4.0"},
    {"4.72.2106.7000", "4.01"},
    {"4.72.3110.0300", "4.0 SP1"},
    {"4.72.3612.1707", "4.0 SP2"},
    {"5.00.0518.5000", "5.0 beta 1"},
    {"5.00.0910.1308", "5.0 beta 2"},
    {"5.00.2014.2130", "5.0"},
    {"5.00.2314.1000", "5.0a (Office 2000)"},
    {"5.00.2614.3500", "5.0b (Windows 98 SE)"},
    {"5.00.2717.2000", "5.0c (Icon Security Issue Update)"},
    {"5.00.2721.1400", "5.0d (ImportExport Favorites Issue Update)"},
    {"5.00.2919.800", "5.x (Windows 2000 RC1, build 5.00.2072)"},
    {"5.00.2919.3800", "5.x (Windows 2000 RC2, build 5.00.2128)"},
    {"5.00.2919.6307", "5.01"},
    {"5.50.3825.1300", "5.5 Platform Preview"},
};

template <size_t N>
std::optional<std::string> minimumFor(const Row (&rows)[N], long code) {
    for (const Row& row : rows)
        if (row.code == code) return row.text;
    return std::nullopt;
}

template <size_t N>
std::string friendlyNameFor(const NamePair (&names)[N], const std::string& versionText) {
    for (const auto& [version, name] : names)
        if (CompareVersionTexts(versionText, version) == 0) return name;
    return "unknown";
}

// A 16-bit field read as a signed number, with at least `digits` digits after the sign.
std::string padded(std::uint32_t field, int digits) {
    const int value = static_cast<std::int16_t>(static_cast<std::uint16_t>(field));
    char text[16];
    std::snprintf(text, sizeof text, "%s%0*d", value < 0 ? "-" : "", digits, value < 0 ? -value : value);
    return text;
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The walk used where the system has no long-path call: the text before the first
// folder separator is the root ("C:", or empty for a path that starts at "/"); each
// following folder is looked up on disk and replaced by the name found.
std::string LongFileNameByHand(std::string path) {
    if (!path.empty() && path.front() == '"') path.erase(0, 1);
    if (!path.empty() && path.back() == '"') path.pop_back();
    const auto first = path.find_first_of("/\\");
    if (first == std::string::npos) return path;
    const char separator = path[first];
    std::string done = path.substr(0, first);
    std::string rest = path.substr(first + 1);
    for (auto next = rest.find(separator); next != std::string::npos; next = rest.find(separator)) {
        auto found = longpath::FindFileName(done + separator + rest.substr(0, next));
        if (!found) return "";
        done += separator + *found;
        rest.erase(0, next + 1);
    }
    return done + separator + rest;
}

}  // namespace

std::string VersionText(const fileversion::FixedFileInfo& info) {
    const std::uint32_t major = info.fileVersionMS >> 16, minor = info.fileVersionMS & 0xFFFF;
    const std::uint32_t build = info.fileVersionLS >> 16, revision = info.fileVersionLS & 0xFFFF;
    if (static_cast<std::int16_t>(build) > 0)
        return padded(major, 1) + "." + padded(minor, 2) + "." + padded(build, 2) + "." + padded(revision, 2);
    return padded(major, 1) + "." + padded(minor, 2) + "." + padded(revision, 4);
}

std::string GetFileVersionText(const std::string& path) {
    constexpr std::uint32_t kLargestResource = 64000;
    const std::uint32_t size = std::min(fileversion::FileVersionInfoSize(path), kLargestResource);
    if (size == 0) return "";
    auto resource = fileversion::FileVersionInfo(path, size);
    auto info = resource ? fileversion::VerQueryFixedFileInfo(*resource) : std::nullopt;
    return info ? VersionText(*info) : "";
}

std::string TrimAtNull(const std::string& text) { return text.substr(0, text.find('\0')); }

int CompareVersionTexts(const std::string& a, const std::string& b) {
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const auto x = static_cast<unsigned char>(upper(a[i]));
        const auto y = static_cast<unsigned char>(upper(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::optional<std::string> MinimumHHVersion(long code) { return minimumFor(kMinimumHHVersions, code); }
std::optional<std::string> MinimumIEVersion(long code) { return minimumFor(kMinimumIEVersions, code); }

std::string HHFriendlyNameOf(const std::string& versionText) { return friendlyNameFor(kHHFriendlyNames, versionText); }
std::string IEFriendlyNameOf(const std::string& versionText) { return friendlyNameFor(kIEFriendlyNames, versionText); }

int WindowsVersionCode(const systemversion::VersionRecord& info) {
    using namespace systemversion;
    if (info.dwPlatformId == kPlatformWindows) {
        if (info.dwMinorVersion == 0) return 2;
        if (info.dwMinorVersion == 10) return 4;
    } else if (info.dwPlatformId == kPlatformNt) {
        if (info.dwMajorVersion == 3) return 1;
        if (info.dwMajorVersion == 4) return 3;
        if (info.dwMajorVersion == 5) return 5;
    }
    return 0;
}

int GetWindowsVersion() {
    systemversion::VersionRecord info;
    info.dwOSVersionInfoSize = systemversion::kVersionRecordSize;
    if (!systemversion::ReadSystemVersion(info)) return 0;
    return WindowsVersionCode(info);
}

std::string GetLongFileName(const std::string& path, int windowsVersionCode) {
    if (path.find('~') == std::string::npos) return path;
    if (windowsVersionCode >= 4) return longpath::LongPathName(path).value_or("");
    return LongFileNameByHand(path);
}

std::string GetLongFileName(const std::string& path) { return GetLongFileName(path, GetWindowsVersion()); }

bool FileFound(const std::string& path) { return longpath::FindFileName(path).has_value(); }

}  // namespace relaydesk::help
