#pragma once
// The command line: its words become CommandArgs entries, and their value parts pick
// the run mode.
#include <cstdint>
#include <string>

#include "startup/Application.h"

namespace relaydesk {

// Run modes.
inline constexpr std::int16_t kModeFirstInstallation = 1;          // settings from the store
inline constexpr std::int16_t kModeFirstInstallationNoSettings = 2;  // no settings read
inline constexpr std::int16_t kModeUpgrade = 3;                    // settings from the configuration file

// Splits app.CommandLine (the argument part of the program's command line, see
// process::ArgumentPart) at every single space and fills app.CommandArgs.
void ParseCommandLine(Application& app);

// The run mode: the first entry whose ArgValue is exactly "I" (1), "i" (2), "U" or "u"
// (3) decides; 1 when the command line is empty or no entry matches.
std::int16_t GetMode(const Application& app);

}  // namespace relaydesk
