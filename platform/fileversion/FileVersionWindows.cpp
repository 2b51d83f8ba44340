// The version calls on Windows: the system's own (version.dll).
#include <windows.h>

#include "platform/fileversion/FileVersion.h"

namespace relaydesk::fileversion {

std::uint32_t FileVersionInfoSize(const std::string& path) {
    DWORD ignored = 0;
    return ::GetFileVersionInfoSizeA(path.c_str(), &ignored);
}

std::optional<std::string> FileVersionInfo(const std::string& path, std::uint32_t size) {
    if (size == 0) return std::nullopt;
    std::string buffer(size, '\0');
    if (!::GetFileVersionInfoA(path.c_str(), 0, size, buffer.data())) return std::nullopt;
    // The system leaves room after the resource for its own use; what is given back
    // is the resource alone, as far as the root block's length says and the buffer
    // holds.
    const std::size_t length = static_cast<unsigned char>(buffer[0]) |
                               (size > 1 ? static_cast<std::size_t>(static_cast<unsigned char>(buffer[1])) << 8 : 0);
    if (length > 0 && length < buffer.size()) buffer.resize(length);
    return buffer;
}

}  // namespace relaydesk::fileversion
