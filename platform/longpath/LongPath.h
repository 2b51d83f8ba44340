#pragma once
// Short ("~") names and their completion to the long names on disk.
//
// Windows: the file system keeps each entry's short name itself; these calls are the
// system's (FindFirstFileA, GetLongPathNameA, GetShortPathNameA), and the aliases are
// whatever the volume holds (none at all where short names are turned off). Folders
// are separated by "\" or "/", and names ignore case.
//
// Linux: file systems keep one name per entry. Paths written for the system's older
// form may instead name a folder or file by its short alias: at most eight
// characters, a "~" and a number, and up to three characters of extension
// ("PROGRA~1", "HHCTRL~1.OCX"). This unit gives every directory entry such an alias
// the way the system derives one, so that such paths still find their files:
//  - an entry whose name already fits the short form (1-8 characters, at most one
//    ".", an extension of 1-3 characters, no spaces or other unfit characters;
//    ignoring case) is its own short name and gets no alias;
//  - every other entry gets STEM~N[.EXT]: STEM is the upper-cased name without
//    spaces, leading dots and inner dots, with unfit characters as "_", cut so that
//    STEM~N has at most eight characters (six for N < 10); EXT is the first three
//    characters of the last extension; N is the lowest number from 1 whose alias no
//    other entry holds yet, the entries taken in byte order of their names (Linux
//    keeps no creation order, which the system would use);
//  - aliases compare ignoring case.
// Folders are separated by "/". There are no wildcards (on Windows either: a path
// with "*" or "?" names nothing).
#include <optional>
#include <string>

namespace relaydesk::longpath {

// The name of the directory entry that `path` leads to: the last component as given
// when an entry of exactly that name exists, else the long name of the entry whose
// short alias it is (on Windows, where names ignore case, the entry's name as the
// folder holds it). Nothing when there is no such entry.
std::optional<std::string> FindFileName(const std::string& path);

// `path` with every component that is a short alias replaced by the entry's long
// name; the other components, the separators (a trailing one included) and a
// relative start stay as given. Nothing when a component names no entry.
std::optional<std::string> LongPathName(const std::string& path);

// The short alias that the entry `name` of `folder` has; nothing when the entry
// does not exist or its name is already short.
std::optional<std::string> ShortAliasIn(const std::string& folder, const std::string& name);

}  // namespace relaydesk::longpath
