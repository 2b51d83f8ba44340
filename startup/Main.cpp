#include "startup/Main.h"

#include "startup/CommandLine.h"
#include "startup/Config.h"
#include "startup/RegistrySettings.h"

namespace relaydesk {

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
