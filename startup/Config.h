#pragma once
// The configuration file "RDCfg.qmk" of the program's directory: an enciphered XML
// document with the server settings of an upgrade.
#include "startup/Application.h"

namespace relaydesk {

inline constexpr const char* kConfigFileName = "RDCfg.qmk";

// Upgrade mode: reads License from the product key, deciphers the configuration file
// with it and fills RegistryPath, ServerURL, Port, RegistrationPage and UpgradePage in
// this order; before them it takes the vendor's public key from PUBLICKEY when there
// is one and none is known yet (quietly, as an optional setting). A failure shows two
// boxes (the description under the program's title, then the "Error" box) and leaves
// the settings read before it.
void GetConfig(Application& app);

// First-installation mode: takes ServerURL, UpgradePage and Port from the configuration
// file, each when it is there, deciphered with app.License, and the vendor's public key
// from PUBLICKEY as GetConfig does. Nothing is reported.
void ReadServerSettingsQuietly(Application& app);

}  // namespace relaydesk
