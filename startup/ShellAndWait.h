#pragma once
// Starting a program and waiting for it to end.
#include <string>

#include "startup/Application.h"

namespace relaydesk {

// Starts the command line (the program is its first word, looked for in the program's
// directory first; the arguments split by Windows quoting rules) and returns when that
// process has ended. A program that cannot be started makes it return at once, without
// a message; the exit code is not read. The window does not repaint meanwhile.
void ShellAndWait(const Application& app, const std::string& commandLine);

}  // namespace relaydesk
