#pragma once
// The first-installation window: registers the installation with the vendor's
// first-installation page, lists the files it offers, and on Download fetches the
// application files and lists the database scripts in "Create.sql"; then hands over
// to frmInstall.
#include <string>

#include "platform/transfer/InternetTransfer.h"
#include "startup/Application.h"
#include "wizard/FormLook.h"
#include "wizard/WizardServices.h"

namespace relaydesk::wizard {

class frmRegister : public WizardForm {
public:
    frmRegister(Application& app, const WizardServices& services);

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
    Label* Label1;
    ListBox* lstInstallFiles;
    Button* cmdHelp;
    Button* cmdClose;
    Button* cmdDownload;
    transfer::InternetTransfer Inet1;

protected:
    void StopWork() override;

private:
    // Label1 says what the window waits for.
    void SetStatus(const std::string& line);

    Application& app_;
    const WizardServices& services_;
    // The composed request address, kept for the life of the window.
    std::string RequestURL;
};

}  // namespace relaydesk::wizard
