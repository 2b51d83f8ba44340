#include "wizard/WizardWindows.h"

#include "wizard/frmRegister.h"
#include "wizard/frmUpgrade.h"

namespace relaydesk::wizard {

void WizardWindows::OpenRegister() {
    if (register_.isNull()) register_ = new frmRegister(app_, services_);
    register_->Show();
}

void WizardWindows::OpenUpgrade() {
    if (upgrade_.isNull()) upgrade_ = new frmUpgrade(app_, services_);
    upgrade_->Show();
}

}  // namespace relaydesk::wizard
