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

// The argument part of a command line rebuilt from a program's arguments (argv[1] on):
// the words joined by single spaces, so an empty argument gives an empty word.
std::string ArgumentPart(int argc, const char* const* argv);

// Splits app.CommandLine at every single space and fills app.CommandArgs.
void ParseCommandLine(Application& app);

// The run mode: the first entry whose ArgValue is exactly "I" (1), "i" (2), "U" or "u"
// (3) decides; 1 when the command line is empty or no entry matches.
std::int16_t GetMode(const Application& app);

}  // namespace relaydesk
