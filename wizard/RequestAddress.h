#pragma once
// The addresses of the two file-list requests, composed from the settings. Values go
// in as they are; the whole address loses its trailing spaces.
#include <string>

#include "startup/Application.h"

namespace relaydesk::wizard {

// UpgradePage?AppVersion=..&DBVersion=..&Components=B.C.D
std::string UpgradeRequest(const Application& app);

// RegistrationPage?CompanyName=..&UserName=..&Components=B.C.D
std::string RegistrationRequest(const Application& app);

}  // namespace relaydesk::wizard
