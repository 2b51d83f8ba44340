#pragma once
// The small rules behind the help engine and browser component checks of HTMLHelp:
// the version text of a file, the minimum-version codes, the friendly names, the
// operating-system code and the completion of short ("~") paths.
#include <optional>
#include <string>

#include "platform/fileversion/FileVersion.h"
#include "platform/system/SystemVersion.h"

namespace relaydesk::help {

// The text of a fixed version block: major.minor(2).build(2).revision(2) when the
// build, read as a signed 16-bit number, is above 0; otherwise
// major.minor(2).revision(4) ("(n)": at least n digits; each field is read as a
// signed 16-bit number, a negative one keeps its sign before the padded digits).
std::string VersionText(const fileversion::FixedFileInfo& info);

// The version text of a file; empty when the file has no version resource.
std::string GetFileVersionText(const std::string& path);

// The text up to its first NUL character.
std::string TrimAtNull(const std::string& text);

// Text comparison that ignores case, character by character: negative, 0 or positive.
// "4.72.7290.00" is greater than "4.72.7290", "10.0" less than "4.72.7290".
int CompareVersionTexts(const std::string& a, const std::string& b);

// The minimum version text for a code of the engine table (16 to 26) or the browser
// table (256 to 275); nothing for any other code.
std::optional<std::string> MinimumHHVersion(long code);
std::optional<std::string> MinimumIEVersion(long code);

// The commonly used name of a version text (compared whole, ignoring case), or
// "unknown".
std::string HHFriendlyNameOf(const std::string& versionText);
std::string IEFriendlyNameOf(const std::string& versionText);

// The operating-system code of a version record: 2 and 4 for the 9x family at minor
// versions 0 and 10; 1, 3 and 5 for the NT family at major versions 3, 4 and 5; 0
// for anything else.
int WindowsVersionCode(const systemversion::VersionRecord& info);
// The code of the running system (0 when it gives no version).
int GetWindowsVersion();

// The path with its short ("~") names completed. With an operating-system code of 4
// or more the system's long-path call does it (and a path it cannot complete gives the
// empty text); below 4 the folders are walked by hand, each one looked up on disk,
// and the last component stays as given (a folder not found gives the empty text).
// A path without "~" comes back unchanged.
std::string GetLongFileName(const std::string& path, int windowsVersionCode);
std::string GetLongFileName(const std::string& path);

// True when a directory entry exists at the path (a short name in its last component
// finds the entry it stands for).
bool FileFound(const std::string& path);

}  // namespace relaydesk::help
