#pragma once
// Runs the downloaded upgrades one after the other, records the database version,
// runs the database tool on "Upgrade.sql" and hands over to frmComplete.
#include "startup/Application.h"
#include "wizard/FormLook.h"
#include "wizard/WizardServices.h"

class QLabel;
class QPushButton;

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
    QLabel* Image1;
    QLabel* Label4;
    QLabel* lblApp;
    QPushButton* cmdClose;
    QPushButton* cmdInstall;

private:
    Application& app_;
    const WizardServices& services_;
};

}  // namespace relaydesk::wizard
