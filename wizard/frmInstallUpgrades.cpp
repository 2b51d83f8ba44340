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

    OnClick(cmdInstall, [this] { cmdInstall_Click(); });
    OnClick(cmdClose, [this] { cmdClose_Click(); }, WhileBusy::kHandled);
}

void frmInstallUpgrades::Show() {
    Centre();
    show();
}

void frmInstallUpgrades::cmdInstall_Click() {
    // The programs run one after the other; a program that fails stops the installation
    // there, before the database version is recorded or the database tool runs, so the
    // next upgrade request never claims a version this machine does not have.
    bool databaseEntries = false;
    std::string databaseVersion;
    for (std::size_t i = 0; i < app_.FileList.size(); ++i) {
        const FileEntry entry = app_.FileList[i];
        if (entry.FileName.empty()) continue;
        if (entry.Kind == kApplicationFile) {
            // Only a file of the program's directory is ever run, and only once.
            if (i < nextEntry_ || !IsAppFileName(app_, entry.FileName)) continue;
            if (!RunToSuccess(entry.FileName, app_.ProgramDirectory() + "/" + entry.FileName)) return;
            nextEntry_ = i + 1;
            try {
                DeleteAppFile(app_, entry.FileName);
            } catch (const RuntimeError&) {
                // A file that cannot be removed stays; the completion step tries again.
            }
        } else {
            // With several database entries the last one's version is recorded.
            databaseEntries = true;
            databaseVersion = entry.Version;
        }
    }
    if (databaseEntries) {
        if (!RunToSuccess("The database upgrade", app_.ProgramDirectory() + "/QMDB.exe /u FILE=Upgrade.sql")) return;
        WriteDBVersion(app_, databaseVersion);
    }
    Unload();
    (new frmComplete(app_, services_))->Show();
}

bool frmInstallUpgrades::RunToSuccess(const std::string& name, const std::string& commandLine) {
    // 3010 and 1641: the installation succeeded and the machine is to restart.
    const std::optional<int> status = ShellAndWait(app_, commandLine);
    if (status == 0 || status == 3010 || status == 1641) return true;
    const std::string outcome =
        status ? " did not finish (exit code " + std::to_string(*status) + ")." : " could not be started.";
    app_.UI().MessageBox(name + outcome + "\r\rPlease start the installation again.", ui::kExclamation,
                         "Installation Did Not Finish");
    return false;
}

void frmInstallUpgrades::cmdClose_Click() { Unload(); }

}  // namespace relaydesk::wizard
