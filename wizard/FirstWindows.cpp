// The first windows of the relaydesk program: the wizard's windows, with the help
// engine of the system behind their Help buttons and the platform's shell behind "Open".
#include "startup/app/FirstWindows.h"

#include "platform/help/SystemHelpEngine.h"
#include "platform/process/Process.h"
#include "wizard/FormLook.h"
#include "wizard/WizardWindows.h"

namespace relaydesk {
namespace {

class WizardFirstWindows : public WindowFactory {
public:
    explicit WizardFirstWindows(Application& app)
        : helpEngine_(helpengine::MakeSystemHelpEngine(app.UI())), windows_(app, services_) {
        services_.helpEngine = helpEngine_.get();
        services_.shellOpen = [&app](wizard::WizardForm*, const std::string& path) {
            process::ShellOpen(path, app.ProgramDirectory());
        };
    }

    void OpenRegister() override { windows_.OpenRegister(); }
    void OpenUpgrade() override { windows_.OpenUpgrade(); }

private:
    std::unique_ptr<helpengine::HelpEngine> helpEngine_;
    wizard::WizardServices services_;
    wizard::WizardWindows windows_;
};

}  // namespace

std::unique_ptr<WindowFactory> MakeFirstWindows(Application& app) {
    return std::make_unique<WizardFirstWindows>(app);
}

}  // namespace relaydesk
