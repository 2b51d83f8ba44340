#include "wizard/frmInstallUpgrades.h"

#include <QLabel>
#include <QPushButton>

#include "platform/error/RuntimeError.h"
#include "startup/Helpers.h"
#include "startup/ShellAndWait.h"
#include "wizard/WizardServices.h"
#include "wizard/frmComplete.h"

namespace relaydesk::wizard {

frmInstallUpgrades::frmInstallUpgrades(Application& app, const WizardServices& services)
    : WizardForm("frmInstallUpgrades", 7005, 5145), app_(app), services_(services) {
    setAttribute(Qt::WA_DeleteOnClose);
    Image1 = AddPicture("Image1", 360, 240, 930, 960);
    Label4 = AddLabel("Label4", "Quillmark Web Installation", Tahoma(12, true), 1800, 480, 5055, 615);
    lblApp = AddLabel("lblApp",
                      "Quillmark has now retrieved installation files. Please click the Install button to continue.",
                      Tahoma(9.75), 360, 1560, 6375, 615);
    cmdClose = AddButton("cmdClose", "Close", 2640, 4560, 1935, 375);
    cmdInstall = AddButton("cmdInstall", "Install", 4920, 4560, 1935, 375);
    AddLine("Line1", 2, kGrayLine, 120, 1440, 6840, 1440);
    AddLine("Line1", 1, kGrayLine, 120, 4200, 6840, 4200);
    AddLine("Line1", 0, kLightGrayLine, 240, 1440, 6840, 1440);

    connect(cmdInstall, &QPushButton::clicked, this, [this] { cmdInstall_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });
}

void frmInstallUpgrades::Show() {
    Centre();
    show();
}

void frmInstallUpgrades::cmdInstall_Click() {
    bool databaseEntries = false;
    for (std::size_t i = 0; i < app_.FileList.size(); ++i) {
        const FileEntry entry = app_.FileList[i];
        if (entry.FileName.empty()) continue;
        if (entry.Kind == kApplicationFile) {
            // Only a file of the program's directory is ever run.
            if (!IsAppFileName(app_, entry.FileName)) continue;
            ShellAndWait(app_, app_.ProgramDirectory() + "/" + entry.FileName);
            try {
                DeleteAppFile(app_, entry.FileName);
            } catch (const RuntimeError&) {
                // A file that cannot be removed stays; the completion step tries again.
            }
        } else {
            databaseEntries = true;
            WriteDBVersion(app_, entry.Version);
        }
    }
    if (databaseEntries) ShellAndWait(app_, app_.ProgramDirectory() + "/QMDB.exe /u FILE=Upgrade.sql");
    Unload();
    (new frmComplete(app_, services_))->Show();
}

void frmInstallUpgrades::cmdClose_Click() { Unload(); }

}  // namespace relaydesk::wizard
