#pragma once
// Whole-file access for the system's files. Texts are ANSI byte strings and pass
// through unchanged. Failures are raised as RuntimeError with these numbers:
//   53 "File not found", 75 "Path/File access error", 76 "Path not found",
//   61 "Disk full", 58 "File already exists".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace relaydesk::files {

inline constexpr std::int32_t kFileNotFound = 53;
inline constexpr std::int32_t kAccessError = 75;
inline constexpr std::int32_t kPathNotFound = 76;
inline constexpr std::int32_t kDiskFull = 61;
inline constexpr std::int32_t kFileExists = 58;

// The whole content of an existing file, line breaks included.
std::string ReadAllText(const std::string& path);

// Who may read a file that ReplaceFileContents creates: `Ordinary` gives the mode that the
// umask leaves of 0666, `Private` gives 0600 (for deciphered texts).
enum class NewFileAccess { Ordinary, Private };

// Replaces the file (or creates it) with exactly these bytes. The bytes go to a
// temporary file in the same folder, are flushed to disk and then renamed over the
// target, so the old file stays whole if anything fails on the way. A file that is
// replaced keeps its permission bits (and, when running as root, its owner and group);
// a symbolic link stays a link and its target is replaced. A new file gets the mode of
// `access`.
void ReplaceFileContents(const std::string& path, std::string_view contents,
                 NewFileAccess access = NewFileAccess::Ordinary);

// Writes a new file with exactly these bytes, flushed to disk; raises kFileExists and
// leaves the file alone when one of that name is there. `Private` gives the new file
// mode 0600 on Linux and an access list for its owner only on Windows.
void CreateNewFile(const std::string& path, std::string_view contents, NewFileAccess access);

// Appends the bytes to the file, creating it when it does not exist.
void AppendText(const std::string& path, std::string_view text);

// True when a file (not a folder) is there.
bool Exists(const std::string& path);

// Gives the file `from` the name `to` in one step, replacing a file of that name.
void RenameFile(const std::string& from, const std::string& to);

// The file that `path` names, the way Windows finds it: the path itself when a file is
// there, else a file of the same folder whose name matches ignoring case (ASCII
// letters; the first in byte order when several do). Nothing when there is none.
std::optional<std::string> FindFile(const std::string& path);

// Deletes a file, read-only or not. False when there was nothing to delete or the
// deletion failed.
bool RemoveFile(const std::string& path);

// The full path of the running executable; "" when unknown.
std::string ExecutablePath();
// The directory of the running executable ("." when unknown).
std::string ExecutableDirectory();
// The file name of the running executable, without its directory; "" when unknown.
std::string ExecutableName();

// The one gate for file names that come from outside (a server reply, a URL, the
// settings): the full path of `name` inside `directory`, or nothing when the name is
// empty, "." or "..", absolute, or holds a path separator ("/" or "\"), a NUL byte or
// another control character, and when no directory is given. On Windows it also
// refuses the names Windows reserves: device names such as "CON" or "NUL.txt", the
// characters < > : " | ? * and a trailing dot or space.
std::optional<std::string> ResolveInDirectory(const std::string& directory, std::string_view name);

}  // namespace relaydesk::files
