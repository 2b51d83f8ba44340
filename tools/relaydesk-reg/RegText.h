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

// The long name of a root ("HKEY_CURRENT_USER"); empty for an unknown handle.
std::string RootName(HKEY root);

// "REG_SZ" and the other type names; "REG_UNKNOWN" for a number without a name.
std::string TypeName(DWORD type);

// The types that `add` writes: REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD,
// REG_BINARY, REG_NONE (any case).
std::optional<DWORD> ParseTypeName(std::string_view name);

// The bytes that `add /t TYPE /d DATA` stores, or nothing with a message in `problem`.
// Strings get their terminating zero; REG_MULTI_SZ items are split at `separator`
// ("\0", the two characters, by default); REG_DWORD and REG_QWORD take a decimal or a
// 0x-hexadecimal number; REG_BINARY and REG_NONE take pairs of hexadecimal digits.
std::optional<std::string> DataFromText(DWORD type, std::string_view utf8,
                                        std::string_view separator, std::string& problem);

// The data as `query` shows it: strings up to their first zero, REG_MULTI_SZ items
// joined by "\0", numbers as 0x-hexadecimal, anything else as hexadecimal digits.
std::string DataForDisplay(DWORD type, std::string_view bytes);

// ANSI bytes to UTF-8 and back; a character without an ANSI byte becomes "?".
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);

}  // namespace relaydesk::regtool
