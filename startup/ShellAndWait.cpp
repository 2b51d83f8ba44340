#include "startup/ShellAndWait.h"

#include "platform/process/Process.h"

namespace relaydesk {

std::optional<int> ShellAndWait(const Application& app, const std::string& commandLine) {
    return process::RunAndWait(commandLine, app.ProgramDirectory(), [&app] { app.UI().DoEvents(); });
}

}  // namespace relaydesk
