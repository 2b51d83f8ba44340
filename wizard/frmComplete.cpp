#include "wizard/frmComplete.h"

#include "platform/error/RuntimeError.h"
#include "startup/Helpers.h"
#include "wizard/WizardServices.h"

namespace relaydesk::wizard {
namespace {

// Removes a file of the program's directory if it is there; nothing is reported.
void RemoveQuietly(const Application& app, const std::string& fileName) {
    try {
        DeleteAppFile(app, fileName);
    } catch (const RuntimeError&) {
    }
}

}  // namespace

frmComplete::frmComplete(Application& app, const WizardServices& services)
    : WizardForm("frmComplete", 7005, 5145), app_(app), services_(services) {
    DeleteOnClose();
    Image1 = AddPicture("Image1", 360, 240, 930, 960);
    Label4 = AddLabel("Label4", "Quillmark Web Installation", Tahoma(12, true), 1800, 480, 5055, 615);
    lblApp = AddLabel("lblApp", "Quillmark installation complete", Tahoma(9.75), 360, 1560, 6375, 855);
    cmdHelp = AddButton("cmdHelp", "Help", 360, 4560, 975, 375);
    cmdClose = AddButton("cmdClose", "Finish", 4920, 4560, 1935, 375);
    AddLine("Line1", 2, kGrayLine, 120, 1440, 6840, 1440);
    AddLine("Line1", 1, kGrayLine, 120, 4200, 6840, 4200);
    AddLine("Line1", 0, kLightGrayLine, 240, 1440, 6840, 1440);

    SetDefaultButton(cmdClose);
    OnClick(cmdClose, [this] { cmdClose_Click(); }, WhileBusy::kHandled);
    OnClick(cmdHelp, [this] { cmdHelp_Click(); });
}

void frmComplete::Show() {
    Centre();
    ShowWindow();
}

void frmComplete::cmdClose_Click() {
    for (const FileEntry& entry : app_.FileList) {
        if (entry.Kind == kApplicationFile) RemoveQuietly(app_, entry.FileName);
    }
    RemoveQuietly(app_, "Upgrade.sql");
    RemoveQuietly(app_, "Create.sql");
    if (ReadStartUpApp(app_) == "1") OpenWithShell(services_, this, app_.ProgramDirectory() + "/Main.exe");
    Unload();
}

void frmComplete::cmdHelp_Click() { ShowInstallHelp(app_, services_); }

}  // namespace relaydesk::wizard
