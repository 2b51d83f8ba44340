// Windows implementation of the whole-file service, on Win32 calls. Names are the
// system's ANSI byte strings, converted through the ANSI code page.
#include "platform/files/Files.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <random>

#include "platform/error/RuntimeError.h"
#include "platform/files/WideNames.h"

namespace relaydesk::files {
namespace {

constexpr const char* kSource = "FileSystemObject";

[[noreturn]] void raiseFromError(DWORD error, const std::string& path) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
            throw RuntimeError(kFileNotFound, "File not found: " + path, kSource);
        case ERROR_PATH_NOT_FOUND:
            throw RuntimeError(kPathNotFound, "Path not found: " + path, kSource);
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            throw RuntimeError(kFileExists, "File already exists: " + path, kSource);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            throw RuntimeError(kDiskFull, "Disk full: " + path, kSource);
        default:
            throw RuntimeError(kAccessError,
                               "Path/File access error: " + path + " (Windows error " + std::to_string(error) + ")",
                               kSource);
    }
}

// A file handle that is closed when it goes.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (*this) ::CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }
    // Closes now; false when closing failed (the last writes may not have reached the disk).
    bool close() {
        const bool closed = ::CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_;
};

struct LocalMemoryFree {
    void operator()(void* memory) const { ::LocalFree(memory); }
};
using SecurityDescriptor = std::unique_ptr<void, LocalMemoryFree>;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Writes all bytes, in pieces that a DWORD counts.
bool writeAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), piece, &written, nullptr)) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

// Writes the contents, puts them on disk and closes the file: ERROR_SUCCESS, or the
// system's code of the first step that failed.
DWORD writeToDiskAndClose(Handle& file, std::string_view contents) {
    DWORD error = writeAll(file.get(), contents) && ::FlushFileBuffers(file.get()) ? ERROR_SUCCESS : ::GetLastError();
    if (!file.close() && error == ERROR_SUCCESS) error = ::GetLastError();
    return error;
}

std::string folderOf(const std::string& path) {
    const auto separator = path.find_last_of("/\\");
    if (separator == std::string::npos) return ".";
    return path.substr(0, separator == 0 ? 1 : separator);
}

// A descriptor whose only entry gives the user running this program full access; no
// other account, administrators included, is listed.
SecurityDescriptor ownerOnlyDescriptor() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
    Handle tokenHandle(token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    if (!::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return nullptr;
    LPWSTR sid = nullptr;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) return nullptr;
    const std::wstring text = L"D:P(A;;FA;;;" + std::wstring(sid) + L")";
    ::LocalFree(sid);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
        return nullptr;
    }
    return SecurityDescriptor(descriptor);
}

// The access list of an existing file when the user set it apart from its folder's
// (a protected list, as a private file has); nothing when the file takes its folder's.
SecurityDescriptor protectedDescriptorOf(const std::wstring& path) {
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list,
                                nullptr, &descriptor) != ERROR_SUCCESS) {
        return nullptr;
    }
    SecurityDescriptor owned(descriptor);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!::GetSecurityDescriptorControl(descriptor, &control, &revision) || !(control & SE_DACL_PROTECTED)) {
        return nullptr;
    }
    return owned;
}

// Creates a new file of a free name beginning with `prefix`; sets `name` to its name.
HANDLE createTemporary(const std::wstring& prefix, DWORD attributes, PSECURITY_DESCRIPTOR descriptor,
                       std::wstring& name) {
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        wchar_t suffix[16];
        ::swprintf(suffix, 16, L"%08x", static_cast<unsigned>(random()));
        name = prefix + suffix;
        HANDLE file = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, descriptor ? &security : nullptr, CREATE_NEW,
                                    attributes, nullptr);
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return INVALID_HANDLE_VALUE;
}

}  // namespace

std::string ReadAllText(const std::string& path) {
    // A folder cannot be opened this way: Windows answers "access denied", error 75.
    Handle file(::CreateFileW(WideName(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) raiseFromError(::GetLastError(), path);
    std::string content;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) raiseFromError(::GetLastError(), path);
        if (got == 0) break;
        content.append(buffer, got);
    }
    return content;
}

// The bytes go to a new file beside the target, are flushed and then moved over the
// target with MoveFileEx, which replaces it in one step and returns only when the move
// is on disk. A replaced file keeps its attributes (read-only included) and an access
// list the user set apart from its folder's; a new private file gets an owner-only list.
// A symbolic link is replaced itself, not followed: Windows makes links only for
// administrators or in developer mode, and installed products do not use them.
void ReplaceFileContents(const std::string& path, std::string_view contents, NewFileAccess access) {
    const std::wstring target = WideName(path);
    DWORD existing = ::GetFileAttributesW(target.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY)) {
        raiseFromError(ERROR_ACCESS_DENIED, path);
    }
    const bool replacing = existing != INVALID_FILE_ATTRIBUTES;
    const SecurityDescriptor descriptor = replacing                           ? protectedDescriptorOf(target)
                                          : access == NewFileAccess::Private ? ownerOnlyDescriptor()
                                                                              : nullptr;
    if (!replacing && access == NewFileAccess::Private && !descriptor) raiseFromError(::GetLastError(), path);
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD attributes = replacing && (existing & kKept) ? (existing & kKept) : FILE_ATTRIBUTE_NORMAL;

    std::string folder = folderOf(path);
    if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
    std::wstring temporary;
    Handle file(createTemporary(WideName(folder + ".relaydesk-"), attributes, descriptor.get(), temporary));
    if (!file) raiseFromError(::GetLastError(), path);
    DWORD error = writeToDiskAndClose(file, contents);
    bool ok = error == ERROR_SUCCESS;
    // Windows does not move a file over a read-only one: the mark is lifted for the move
    // and set again on the new file.
    const bool readOnly = replacing && (existing & FILE_ATTRIBUTE_READONLY);
    if (ok && readOnly) ::SetFileAttributesW(target.c_str(), existing & ~FILE_ATTRIBUTE_READONLY);
    if (ok && !::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        error = ::GetLastError();
    }
    if (readOnly) ::SetFileAttributesW(target.c_str(), ::GetFileAttributesW(target.c_str()) | FILE_ATTRIBUTE_READONLY);
    if (!ok) {
        ::DeleteFileW(temporary.c_str());
        raiseFromError(error, path);
    }
}

void CreateNewFile(const std::string& path, std::string_view contents, NewFileAccess access) {
    const std::wstring name = WideName(path);
    const SecurityDescriptor descriptor = access == NewFileAccess::Private ? ownerOnlyDescriptor() : nullptr;
    if (access == NewFileAccess::Private && !descriptor) raiseFromError(::GetLastError(), path);
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), descriptor.get(), FALSE};
    Handle file(::CreateFileW(name.c_str(), GENERIC_WRITE, 0, descriptor ? &security : nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) raiseFromError(::GetLastError(), path);
    const DWORD error = writeToDiskAndClose(file, contents);
    if (error != ERROR_SUCCESS) {
        ::DeleteFileW(name.c_str());
        raiseFromError(error, path);
    }
}

void AppendText(const std::string& path, std::string_view text) {
    Handle file(::CreateFileW(WideName(path).c_str(), FILE_APPEND_DATA, kShareAll, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) raiseFromError(::GetLastError(), path);
    if (!writeAll(file.get(), text)) raiseFromError(::GetLastError(), path);
}

bool Exists(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(WideName(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void RenameFile(const std::string& from, const std::string& to) {
    if (!::MoveFileExW(WideName(from).c_str(), WideName(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        raiseFromError(::GetLastError(), from);
    }
}

// Windows itself finds names ignoring case, so the name as given is the one to use.
std::optional<std::string> FindFile(const std::string& path) {
    if (Exists(path)) return path;
    return std::nullopt;
}

bool RemoveFile(const std::string& path) {
    const std::wstring name = WideName(path);
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    // Windows refuses to delete a read-only file: the mark goes first, and comes back
    // when the deletion fails anyway.
    if (attributes & FILE_ATTRIBUTE_READONLY) ::SetFileAttributesW(name.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (::DeleteFileW(name.c_str())) return true;
    if (attributes & FILE_ATTRIBUTE_READONLY) ::SetFileAttributesW(name.c_str(), attributes);
    return false;
}

std::string ExecutablePath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) return AnsiName(std::wstring_view(buffer.data(), length));
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace relaydesk::files
