#pragma once
// Starting a program and waiting for it to end.
#include <optional>
#include <string>

#include "startup/Application.h"

namespace relaydesk {

// Starts the command line (the program is its first word, looked for in the program's
// directory first; the arguments split by Windows quoting rules) and returns when that
// process has ended, with its exit status. A program that cannot be started makes it
// return at once, without a message, with nothing. The event loop runs meanwhile (the
// windows repaint, a handler's window may be closed); when the waiting handler's window
// is closed, the wait ends by raising ui::WaitInterrupted and the program is left to
// finish on its own.
std::optional<int> ShellAndWait(const Application& app, const std::string& commandLine);

}  // namespace relaydesk
