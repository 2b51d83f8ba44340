#include "wizard/WizardServices.h"

#include "help/HTMLHelp.h"
#include "platform/files/Files.h"
#include "startup/RegistrySettings.h"

namespace relaydesk::wizard {

bool IsAppFileName(const Application& app, const std::string& fileName) {
    // '?' is no character of a Windows file name; in a name from the reply it stands
    // for a character the ANSI code page cannot hold, so that name cannot be stored.
    if (fileName.find('?') != std::string::npos) return false;
    return files::ResolveInDirectory(app.ProgramDirectory(), fileName).has_value();
}

void OpenWithShell(const WizardServices& services, WizardForm* window, const std::string& path) {
    if (services.shellOpen) services.shellOpen(window, path);
}

void ShowInstallHelp(Application& app, const WizardServices& services) {
    help::HTMLHelp helpFile(help::HTMLHelpServices{services.helpEngine, &app.UI(), &app.Registry(),
                                                   app.ProgramDirectory()});
    helpFile.CHMFile(app.ProgramDirectory() + "/Install.chm");
    helpFile.HHDisplayContents(0);
}

void WriteDBVersion(Application& app, const std::string& version) {
    WriteRegValue(app.Registry(), registry::kCurrentUser, kConfigKey, "DBVersion", registry::kTypeString, version);
}

std::string ReadStartUpApp(Application& app) {
    return ReadRegValue(app.Registry(), registry::kCurrentUser, app.RegistryPath, "StartUpApp");
}

}  // namespace relaydesk::wizard
