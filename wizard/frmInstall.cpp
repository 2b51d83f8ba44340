/*
 * Shows the last step of a first installation, laid out in the constructor. Install hands the
 * first application entry of the shared file list to the shell and unloads the window, Help shows
 * the shared install help, and Close only unloads.
 */
#include "wizard/frmInstall.h"

#include "wizard/WizardServices.h"

namespace relaydesk::wizard {

frmInstall::frmInstall(Application& app, const WizardServices& services)
    : WizardForm("frmInstall", 7005, 5145), app_(app), services_(services) {
    DeleteOnClose();
    Image1 = AddPicture("Image1", 360, 240, 930, 960);
    Label4 = AddLabel("Label4", "Quillmark Web Installation", Tahoma(12, true), 1800, 480, 5055, 615);
    lblApp = AddLabel("lblApp",
                      "Quillmark has now retrieved installation files. Please click the Install button to continue.",
                      Tahoma(9.75), 360, 1560, 6375, 615);
    cmdHelp = AddButton("cmdHelp", "Help", 360, 4560, 975, 375);
    cmdClose = AddButton("cmdClose", "Close", 2640, 4560, 1935, 375);
    cmdInstall = AddButton("cmdInstall", "Install", 4920, 4560, 1935, 375);
    AddLine("Line1", 2, kGrayLine, 120, 1440, 6840, 1440);
    AddLine("Line1", 1, kGrayLine, 120, 4200, 6840, 4200);
    AddLine("Line1", 0, kLightGrayLine, 240, 1440, 6840, 1440);

    SetDefaultButton(cmdInstall);
    OnClick(cmdInstall, [this] { cmdInstall_Click(); });
    OnClick(cmdHelp, [this] { cmdHelp_Click(); });
    // Only Close is registered with WhileBusy::kHandled; the other two buttons take the default.
    OnClick(cmdClose, [this] { cmdClose_Click(); }, WhileBusy::kHandled);
}

void frmInstall::Show() {
    Centre();
    ShowWindow();
}

void frmInstall::cmdInstall_Click() {
    // Only the first application entry is looked at: whether or not its name passes IsAppFileName,
    // the window unloads and the loop ends. With no application entry at all, nothing happens and
    // the window stays open.
    for (const FileEntry& entry : app_.FileList) {
        if (entry.Kind != kApplicationFile) continue;
        // Only a file of the program's directory is ever opened.
        if (IsAppFileName(app_, entry.FileName)) {
            OpenWithShell(services_, this, app_.ProgramDirectory() + "/" + entry.FileName);
        }
        Unload();
        return;
    }
}

void frmInstall::cmdHelp_Click() { ShowInstallHelp(app_, services_); }

void frmInstall::cmdClose_Click() { Unload(); }

}  // namespace relaydesk::wizard
