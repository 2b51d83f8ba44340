#pragma once
// The texts of the settings-store tool: key paths with their hive names, value type
// names, value data as typed on the command line and as shown by `query`.
//
// Texts from the command line and for the terminal are UTF-8; names and data in the
// store are ANSI (Windows-1252) bytes. The conversions happen here.
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry/Registry.h"

namespace relaydesk::regtool {

using registry::DWORD;
using registry::HKEY;

// A key path split into its hive and the path below it.
struct KeyPath {
    HKEY root = 0;
    std::string subKey;  // ANSI, without a trailing "\"; empty for the hive's root

    // "HKEY_CURRENT_USER\Software\X", with the hive's long name.
    std::string text() const;
};

// "HKCU", "HKLM", "HKCR" or their long names (any case), alone or followed by "\" and
// a sub-key path. Nothing for any other hive.
std::optional<KeyPath> ParseKeyPath(std::string_view utf8);

// What is wrong with a sub-key path (ANSI, without the hive), or nothing: a key name
// may not be empty (two "\" in a row, or one at the start) nor longer than 255
// characters.
std::optional<std::string> KeyNameProblem(std::string_view subKey);

// The long name of a root ("HKEY_CURRENT_USER"); empty for an unknown handle.
std::string RootName(HKEY root);

// "REG_SZ" and the other type names; "REG_UNKNOWN" for a number without a name.
std::string TypeName(DWORD type);

// The types that `add` writes: REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD,
// REG_DWORD_LITTLE_ENDIAN (the same as REG_DWORD), REG_DWORD_BIG_ENDIAN, REG_QWORD,
// REG_BINARY, REG_NONE (any case).
std::optional<DWORD> ParseTypeName(std::string_view name);

// The bytes that `add /t TYPE /d DATA` stores, or nothing with a message in `problem`.
// Strings get their terminating zero, and so does REG_NONE, whose data is text too;
// REG_MULTI_SZ items are split at `separator` ("\0", the two characters, by default)
// and none may be empty (an empty item would end the list for every reader); REG_DWORD,
// REG_DWORD_BIG_ENDIAN (its bytes in the other order) and REG_QWORD take a decimal or a
// 0x-hexadecimal number, which may not be left out; REG_BINARY takes pairs of
// hexadecimal digits.
std::optional<std::string> DataFromText(DWORD type, std::string_view utf8,
                                        std::string_view separator, std::string& problem);

// The data as `query` shows it: strings up to their first zero, REG_MULTI_SZ items
// joined by "\0", numbers (REG_DWORD_BIG_ENDIAN too) as 0x-hexadecimal, anything else
// as hexadecimal digits.
std::string DataForDisplay(DWORD type, std::string_view bytes);

// ANSI bytes to UTF-8 and back; a character without an ANSI byte becomes "?".
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);

}  // namespace relaydesk::regtool
