#include "startup/Main.h"

#include <utility>

#include "startup/CommandLine.h"
#include "startup/Config.h"
#include "startup/RegistrySettings.h"

namespace relaydesk {

std::unique_ptr<files::FolderLock> LockProgramDirectory(Application& app) {
    files::LockResult result = files::TryLockFolder(app.ProgramDirectory());
    if (result.outcome == files::LockOutcome::kHeld) {
        app.UI().MessageBox(
            "Another Quillmark installation is already running from this folder.\r\r"
            "Please let it finish, then start this one again if it is still needed.",
            ui::kExclamation, kApplicationTitle);
        return nullptr;
    }
    if (result.lock) return std::move(result.lock);
    // Nothing to hold, yet nothing to refuse: an empty lock lets the run go on.
    return std::make_unique<files::FolderLock>();
}

void Main(Application& app, WindowFactory& windows) {
    if (!app.CommandLine.empty()) ParseCommandLine(app);
    switch (GetMode(app)) {
        case kModeFirstInstallationNoSettings:
            windows.OpenRegister();
            break;
        case kModeUpgrade:
            GetConfig(app);
            // The upgrade request also sends the installed version and components,
            // which only the product key holds.
            ReadProductSettingsQuietly(app);
            windows.OpenUpgrade();  // opened even after a configuration failure
            break;
        default:
            GetSettings(app);
            // The downloads need ServerURL, which only the configuration file holds.
            ReadServerSettingsQuietly(app);
            windows.OpenRegister();
            break;
    }
}

}  // namespace relaydesk
