#pragma once
// What the windows use besides the application object: the help engine behind the Help
// buttons and the shell's "Open". One set is made by main (or a test) and handed from
// window to window.
#include <functional>
#include <string>

#include "startup/Application.h"

namespace relaydesk::wizard {
class WizardForm;
}

namespace relaydesk::helpengine {
class HelpEngine;
}

namespace relaydesk::wizard {

struct WizardServices {
    // The engine the help objects display through; none: Help shows nothing.
    helpengine::HelpEngine* helpEngine = nullptr;
    // The shell's "Open" of a file for a window, in a normal window; returns at once and
    // reports nothing.
    std::function<void(WizardForm* window, const std::string& path)> shellOpen;
};

// True when the name (from the server's reply) stays inside the program's directory
// and holds no '?' (what a character the code page cannot hold reads as).
bool IsAppFileName(const Application& app, const std::string& fileName);

// The shell's "Open" of a file for a window, when the services have a shell.
void OpenWithShell(const WizardServices& services, WizardForm* window, const std::string& path);

// Help button: a new help object shows the contents of "Install.chm" of the program's
// directory and is released again.
void ShowInstallHelp(Application& app, const WizardServices& services);

// The string value "DBVersion" under HKEY_CURRENT_USER "Software\Brightfold\Quillmark\Config".
void WriteDBVersion(Application& app, const std::string& version);

// The value "StartUpApp" of the product key that RegistryPath names ("0" when unreadable).
std::string ReadStartUpApp(Application& app);

}  // namespace relaydesk::wizard
