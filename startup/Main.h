#pragma once
// The program's start: the command line, the mode, the settings of that mode, and the
// first window.
#include <memory>

#include "platform/files/FolderLock.h"
#include "startup/Application.h"

namespace relaydesk {

// Opens the first window of a run. The wizard fills it with its windows; each Open
// creates the window if it does not exist yet and shows it modeless, without owner.
class WindowFactory {
public:
    virtual ~WindowFactory() = default;
    virtual void OpenRegister() = 0;  // the first-installation window (modes 1 and 2)
    virtual void OpenUpgrade() = 0;   // the upgrade window (mode 3)
};

// Takes the program directory for this run: one wizard at a time downloads into a
// folder. When another wizard holds it, says so in a box and gives nothing; the
// program then ends. A folder that cannot be opened is not refused here (the
// downloads into it will say what is wrong).
std::unique_ptr<files::FolderLock> LockProgramDirectory(Application& app);

// Parses app.CommandLine, picks the mode, fills the settings of that mode and opens
// the first window through the factory. Returns as soon as the window is open.
void Main(Application& app, WindowFactory& windows);

}  // namespace relaydesk
