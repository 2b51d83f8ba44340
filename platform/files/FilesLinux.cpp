// Linux implementation of the whole-file service, on POSIX calls.
#include "platform/files/Files.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/error/RuntimeError.h"
#include "platform/text/AsciiCase.h"

namespace relaydesk::files {
namespace {

constexpr const char* kSource = "FileSystemObject";

[[noreturn]] void raiseFromErrno(int error, const std::string& path) {
    switch (error) {
        case ENOENT:
            throw RuntimeError(kFileNotFound, "File not found: " + path, kSource);
        case ENOTDIR:
            throw RuntimeError(kPathNotFound, "Path not found: " + path, kSource);
        case EEXIST:
            throw RuntimeError(kFileExists, "File already exists: " + path, kSource);
        case ENOSPC:
        case EDQUOT:
            throw RuntimeError(kDiskFull, "Disk full: " + path, kSource);
        default:
            throw RuntimeError(kAccessError,
                               "Path/File access error: " + path + " (" + std::strerror(error) + ")",
                               kSource);
    }
}

// Writes all bytes, retrying short writes and interrupted calls.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

std::string folderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The file that a path names in the end: symbolic links are followed (a relative link
// from its own folder), also to a target that does not exist yet.
std::string linkTarget(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        char buffer[PATH_MAX];
        ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
        if (length <= 0) return path;
        std::string next(buffer, static_cast<size_t>(length));
        path = next.front() == '/' ? next : folderOf(path) + "/" + next;
    }
    raiseFromErrno(ELOOP, path);
}

}  // namespace

std::string ReadAllText(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) raiseFromErrno(errno, path);
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        raiseFromErrno(EISDIR, path);
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            ::close(fd);
            raiseFromErrno(error, path);
        }
        if (got == 0) break;
        content.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return content;
}

void ReplaceFileContents(const std::string& path, std::string_view contents, NewFileAccess access) {
    const std::string target = linkTarget(path);
    struct stat existing {};
    const bool replacing = ::stat(target.c_str(), &existing) == 0;
    std::string temporary = folderOf(target) + "/.relaydesk-XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) raiseFromErrno(errno, path);
    bool ok = true;
    if (replacing) {
        // What the user set on the file stays: its owner where allowed, and its mode.
        // The mode comes last: giving the file an owner or writing into it clears the
        // set-user-ID and set-group-ID bits.
        ok = (::geteuid() != 0 || ::fchown(fd, existing.st_uid, existing.st_gid) == 0) &&
             writeAll(fd, contents) && ::fchmod(fd, existing.st_mode & 07777) == 0;
    } else {
        if (access == NewFileAccess::Ordinary) {
            // mkstemp makes the file private; give it the mode an ordinary new file gets.
            mode_t mask = ::umask(0);
            ::umask(mask);
            ok = ::fchmod(fd, 0666 & ~mask) == 0;
        }
        ok = ok && writeAll(fd, contents);
    }
    ok = ok && ::fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        raiseFromErrno(error, path);
    }
}

void CreateNewFile(const std::string& path, std::string_view contents, NewFileAccess access) {
    // The umask narrows the mode further, never widens it.
    const mode_t mode = access == NewFileAccess::Private ? 0600 : 0666;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) raiseFromErrno(errno, path);
    bool ok = writeAll(fd, contents) && ::fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(path.c_str());
        raiseFromErrno(error, path);
    }
}

void AppendText(const std::string& path, std::string_view text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) raiseFromErrno(errno, path);
    bool ok = writeAll(fd, text);
    int error = errno;
    ::close(fd);
    if (!ok) raiseFromErrno(error, path);
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::optional<std::string> FindFile(const std::string& path) {
    if (Exists(path)) return path;
    auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string candidate = entry->d_name;
        if (!text::EqualIgnoringAsciiCase(candidate, name) || (found && candidate >= *found)) continue;
        if (Exists(path.substr(0, slash + 1) + candidate)) found = candidate;
    }
    ::closedir(listing);
    if (!found) return std::nullopt;
    return path.substr(0, slash + 1) + *found;
}

bool RemoveFile(const std::string& path) {
    // Unlinking needs write access to the folder only, so read-only files go too.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
    return ::unlink(path.c_str()) == 0;
}

void RenameFile(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) raiseFromErrno(errno, from);
}

std::string ExecutablePath() {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return {};
    return std::string(buffer, static_cast<size_t>(length));
}

}  // namespace relaydesk::files
