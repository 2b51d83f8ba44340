#pragma once
// The first window of a run, as Main asks for it: frmRegister for a first
// installation, frmUpgrade for an upgrade. Each is created once and shown modeless,
// without owner; from then on the windows hand over to each other.
#include "startup/Main.h"
#include "wizard/FormLook.h"
#include "wizard/WizardServices.h"

namespace relaydesk::wizard {

class frmRegister;
class frmUpgrade;

class WizardWindows : public WindowFactory {
public:
    WizardWindows(Application& app, const WizardServices& services) : app_(app), services_(services) {}

    void OpenRegister() override;
    void OpenUpgrade() override;

private:
    Application& app_;
    const WizardServices& services_;
    FormPointer<frmRegister> register_;
    FormPointer<frmUpgrade> upgrade_;
};

}  // namespace relaydesk::wizard
