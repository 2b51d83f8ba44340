#include "wizard/WizardServices.h"

#include "help/HTMLHelp.h"
#include "platform/files/Files.h"
#include "startup/RegistrySettings.h"

namespace relaydesk::wizard {

bool IsAppFileName(const Application& app, const std::string& fileName) {
    return files::ResolveInDirectory(app.ProgramDirectory(), fileName).has_value();
}

void OpenWithShell(const WizardServices& services, QWidget* window, const std::string& path) {
    if (services.shellOpen) services.shellOpen(window, path);
}

void ShowInstallHelp(Application& app, const WizardServices& services) {
    help::HTMLHelp helpFile(help::HTMLHelpServices{services.helpEngine, &app.UI(), &app.Registry(),
                                                   app.ProgramDirectory()});
    helpFile.CHMFile(app.ProgramDirectory() + "/Install.chm");
    helpFile.HHDisplayContents(0);
}

void WriteDBVersion(Application& app, const std::string& version) {
    WriteRegValue(app.Registry(), registry::HKEY_CURRENT_USER, kConfigKey, "DBVersion", registry::REG_SZ, version);
}

std::string ReadStartUpApp(Application& app) {
    return ReadRegValue(app.Registry(), registry::HKEY_CURRENT_USER, app.RegistryPath, "StartUpApp");
}

}  // namespace relaydesk::wizard
