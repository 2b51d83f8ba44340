#pragma once
// The last window of an upgrade: Finish removes what the wizard left in the program's
// directory, starts the product when its settings ask for that, and closes.
#include "startup/Application.h"
#include "wizard/FormLook.h"
#include "wizard/WizardServices.h"

namespace relaydesk::wizard {

class frmComplete : public WizardForm {
public:
    frmComplete(Application& app, const WizardServices& services);

    // Shows the window as a step of the wizard, centred on the screen.
    void Show();

    // Event handlers (cmdClose is the Finish button).
    void cmdClose_Click();
    void cmdHelp_Click();

    // Controls, named as designed.
    Control* Image1;
    Label* Label4;
    Label* lblApp;
    Button* cmdHelp;
    Button* cmdClose;

private:
    Application& app_;
    const WizardServices& services_;
};

}  // namespace relaydesk::wizard
