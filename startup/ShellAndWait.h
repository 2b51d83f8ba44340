#pragma once
// Starting a program and waiting for it to end.
#include <string>

namespace relaydesk {

// Starts the command line (the program is its first word, Windows quoting rules) and
// returns when that process has ended. A program that cannot be started makes it
// return at once, without a message; the exit code is not read.
void ShellAndWait(const std::string& commandLine);

}  // namespace relaydesk
