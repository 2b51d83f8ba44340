#pragma once
// The product's values in the settings store: reading a value as text, writing one, and
// the start-up reads of the first-installation mode.
#include <string>

#include "platform/registry/Registry.h"
#include "startup/Application.h"

namespace relaydesk {

// The product key under HKEY_CURRENT_USER and the key that receives DBVersion.
inline constexpr const char* kProductKey = "Software\\Brightfold\\Quillmark";
inline constexpr const char* kConfigKey = "Software\\Brightfold\\Quillmark\\Config";

// The value's text: REG_DWORD as decimal digits padded to three ("007"), REG_BINARY as
// two uppercase hex digits a byte ("01AB"), anything else as its bytes less the last
// (the terminating zero). "0" when the key or value cannot be read or the value holds
// more than 2048 bytes.
std::string ReadRegValue(registry::RegistryStore& store, registry::HKEY hive, const std::string& subKey,
                         const std::string& valueName);

// Creates the key if needed and writes the value: REG_SZ as the text's bytes and a
// terminating zero, REG_DWORD as the text's number (0 when it holds none) in 4 bytes.
// Other types write nothing. Failures are ignored.
void WriteRegValue(registry::RegistryStore& store, registry::HKEY hive, const std::string& subKey,
                   const std::string& valueName, registry::DWORD valueType, const std::string& value);

// First-installation mode: RegistryPath is the product key; RegistrationPage,
// License, CompanyName, UserName, ComponentsB, ComponentsC, ComponentsD and AppVersion
// are read from it, each "0" when it cannot be read.
void GetSettings(Application& app);

// Upgrade mode, after GetConfig: when RegistryPath is not empty, reads CompanyName,
// UserName, ComponentsB, ComponentsC, ComponentsD (subkey WebInstall) and AppVersion
// (value Version) from the key it names, as GetSettings does.
void ReadProductSettingsQuietly(Application& app);

}  // namespace relaydesk
