#pragma once
// The help class's own registry procedures: the root named by a hive abbreviation,
// and the look-up of one text value by name in a key.
#include <string>

#include "platform/registry/Registry.h"

namespace relaydesk::help {

// The key that lists the machine's help files: one REG_SZ value per file, named by the
// bare file name, holding the file's folder with its trailing separator.
inline constexpr const char* kHelpFileListKey = "Software\\Microsoft\\Windows\\HTML Help";

// The root handle for "HKCU", "HKLM", "HKU", "HKDD", "HKCC" or "HKCR" (any case);
// 0 for any other text.
registry::HKEY GetHiveHandle(const std::string& hive);

// The result of GetRegistryValue; both texts empty when nothing was found.
struct RegistryValue {
    // The value name as the caller asked for it.
    std::string name;
    // The registry's spelling of the name + "=" + the stored data (its terminating NUL
    // included) + "\r". For an expandable text the data part is a 2048-character field:
    // the expanded text, a NUL, then spaces.
    std::string text;
};

// Looks for the first text value (REG_SZ or REG_EXPAND_SZ) of the key whose name
// equals `valueName` ignoring case.
RegistryValue GetRegistryValue(registry::RegistryStore& store, const std::string& hive,
                               const std::string& keyPath, const std::string& valueName);

}  // namespace relaydesk::help
