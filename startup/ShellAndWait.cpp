#include "startup/ShellAndWait.h"

#include "platform/process/Process.h"

namespace relaydesk {

void ShellAndWait(const Application& app, const std::string& commandLine) {
    process::RunAndWait(commandLine, app.ProgramDirectory());  // whether it started is not looked at
}

}  // namespace relaydesk
