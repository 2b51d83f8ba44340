#pragma once
// Runs the downloaded upgrades one after the other, records the database version,
// runs the database tool on "Upgrade.sql" and hands over to frmComplete.
#include <cstddef>
#include <string>

#include "startup/Application.h"
#include "wizard/FormLook.h"
#include "wizard/WizardServices.h"

namespace relaydesk::wizard {

class frmInstallUpgrades : public WizardForm {
public:
    frmInstallUpgrades(Application& app, const WizardServices& services);

    // Shows the window as a step of the wizard, centred on the screen.
    void Show();

    // Event handlers.
    void cmdInstall_Click();
    void cmdClose_Click();

    // Controls, named as designed.
    Control* Image1;
    Label* Label4;
    Label* lblApp;
    Button* cmdClose;
    Button* cmdInstall;

private:
    // Runs one program and waits for it; false, once the "Installation Did Not Finish"
    // box has been answered, when it could not be started or did not succeed. A
    // `downloaded` program (named `name` in the program's directory) that failed is
    // removed.
    bool RunToSuccess(const std::string& name, const std::string& commandLine, bool downloaded);
    // The window's line says what is happening.
    void ShowProgress(const std::string& text);

    Application& app_;
    const WizardServices& services_;
    // The entries before this one have been installed; a second Install press goes on
    // from here after a program failed.
    std::size_t nextEntry_ = 0;
};

}  // namespace relaydesk::wizard
