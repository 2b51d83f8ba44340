#pragma once
// The upgrade window: asks the upgrade page which files apply, lists them, and on
// Download fetches the application files and lists the database scripts in
// "Upgrade.sql"; then hands over to frmInstallUpgrades.
#include "platform/transfer/InternetTransfer.h"
#include "startup/Application.h"
#include "wizard/FormLook.h"
#include "wizard/WizardServices.h"

namespace relaydesk::wizard {

class frmUpgrade : public WizardForm {
public:
    frmUpgrade(Application& app, const WizardServices& services);

    // Loads the window (its load handler shows it) as a step of the wizard.
    void Show();

    // Event handlers.
    void Form_Load();
    void cmdDownload_Click();
    void cmdHelp_Click();
    void cmdClose_Click();

    // Controls, named as designed.
    Control* Image1;
    Label* Label4;
    Label* lblStatus;
    ListBox* lstUpgrades;
    Button* cmdHelp;
    Button* cmdClose;
    Button* cmdDownload;
    transfer::InternetTransfer Inet1;

protected:
    void StopWork() override;

private:
    // lblStatus says what the window waits for.
    void SetStatus(const std::string& line);

    Application& app_;
    const WizardServices& services_;
    // The server answered that no files are available; Download only closes the window.
    bool NoUpgrades = false;
};

}  // namespace relaydesk::wizard
