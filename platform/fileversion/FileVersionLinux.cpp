// The version calls on Linux: the file is read whole and its resource section walked
// by FindVersionResource.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/fileversion/FileVersion.h"

namespace relaydesk::fileversion {
namespace {

// A version resource lives in an image of a few megabytes at most; larger files are
// not read into memory.
constexpr off_t kLargestImage = 256 * 1024 * 1024;

bool readWholeFile(const std::string& path, std::string& content) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kLargestImage) {
        ::close(fd);
        return false;
    }
    content.clear();
    content.reserve(static_cast<size_t>(info.st_size));
    std::array<char, 65536> buffer;
    for (;;) {
        ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 || content.size() + static_cast<size_t>(std::max<ssize_t>(got, 0)) >
                           static_cast<size_t>(kLargestImage)) {
            ::close(fd);
            return false;
        }
        if (got == 0) break;
        content.append(buffer.data(), static_cast<size_t>(got));
    }
    ::close(fd);
    return true;
}

std::optional<std::string> versionResourceOf(const std::string& path) {
    std::string image;
    if (!readWholeFile(path, image)) return std::nullopt;
    auto resource = FindVersionResource(image);
    if (!resource) return std::nullopt;
    return std::string(*resource);
}

}  // namespace

std::uint32_t FileVersionInfoSize(const std::string& path) {
    auto resource = versionResourceOf(path);
    return resource ? static_cast<std::uint32_t>(resource->size()) : 0;
}

std::optional<std::string> FileVersionInfo(const std::string& path, std::uint32_t size) {
    auto resource = versionResourceOf(path);
    if (!resource) return std::nullopt;
    if (resource->size() > size) resource->resize(size);
    return resource;
}

}  // namespace relaydesk::fileversion
