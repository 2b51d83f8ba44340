#pragma once
// The last window of a first installation: Install opens the first downloaded
// application file (the product's installer) through the shell and closes.
#include "startup/Application.h"
#include "wizard/FormLook.h"
#include "wizard/WizardServices.h"

namespace relaydesk::wizard {

class frmInstall : public WizardForm {
public:
    frmInstall(Application& app, const WizardServices& services);

    // Shows the window as a step of the wizard, centred on the screen.
    void Show();

    // Event handlers.
    void cmdInstall_Click();
    void cmdHelp_Click();
    void cmdClose_Click();

    // Controls, named as designed.
    Control* Image1;
    Label* Label4;
    Label* lblApp;
    Button* cmdHelp;
    Button* cmdClose;
    Button* cmdInstall;

private:
    Application& app_;
    const WizardServices& services_;
};

}  // namespace relaydesk::wizard
