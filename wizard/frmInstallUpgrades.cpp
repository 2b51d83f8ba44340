#include "wizard/frmInstallUpgrades.h"

#include "platform/error/RuntimeError.h"
#include "platform/process/Process.h"
#include "startup/Helpers.h"
#include "startup/ShellAndWait.h"
#include "wizard/WizardServices.h"
#include "wizard/frmComplete.h"

namespace relaydesk::wizard {

frmInstallUpgrades::frmInstallUpgrades(Application& app, const WizardServices& services)
    : WizardForm("frmInstallUpgrades", 7005, 5145), app_(app), services_(services) {
    DeleteOnClose();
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

    SetDefaultButton(cmdInstall);
    OnClick(cmdInstall, [this] { cmdInstall_Click(); });
    OnClick(cmdClose, [this] { cmdClose_Click(); }, WhileBusy::kHandled);
}

void frmInstallUpgrades::Show() {
    Centre();
    ShowWindow();
}

void frmInstallUpgrades::cmdInstall_Click() {
    // The programs run one after the other; a program that fails stops the installation
    // there, before the database version is recorded or the database tool runs, so the
    // next upgrade request never claims a version this machine does not have. While a
    // program runs the window repaints and takes no command but Close; a Close then
    // ends the wizard once the wait is left, and the running program finishes alone.
    auto runnable = [this](const FileEntry& entry) {
        return entry.Kind == kApplicationFile && !entry.FileName.empty() && IsAppFileName(app_, entry.FileName);
    };
    std::size_t programs = 0;
    for (const FileEntry& entry : app_.FileList) programs += runnable(entry) ? 1 : 0;

    bool databaseEntries = false;
    std::string databaseVersion;
    std::size_t ordinal = 0;
    for (std::size_t i = 0; i < app_.FileList.size(); ++i) {
        const FileEntry entry = app_.FileList[i];
        if (entry.FileName.empty()) continue;
        if (entry.Kind == kApplicationFile) {
            // Only a file of the program's directory is ever run, and only once.
            if (!runnable(entry)) continue;
            ++ordinal;
            if (i < nextEntry_) continue;
            ShowProgress("Installing " + entry.FileName + " (" + std::to_string(ordinal) + " of " +
                         std::to_string(programs) + ")...");
            if (!RunToSuccess(entry.FileName, process::QuoteProgram(AppFilePath(app_, entry.FileName)), true)) {
                return;
            }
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
        ShowProgress("Upgrading the database...");
        if (!RunToSuccess("The database upgrade",
                          process::QuoteProgram(AppFilePath(app_, "QMDB.exe")) + " /u FILE=Upgrade.sql", false)) {
            return;
        }
        WriteDBVersion(app_, databaseVersion);
    }
    Unload();
    (new frmComplete(app_, services_))->Show();
}

void frmInstallUpgrades::ShowProgress(const std::string& line) {
    lblApp->SetText(line);
}

bool frmInstallUpgrades::RunToSuccess(const std::string& name, const std::string& commandLine, bool downloaded) {
    // 3010 and 1641: the installation succeeded and the machine is to restart.
    const std::optional<int> status = ShellAndWait(app_, commandLine);
    if (status == 0 || status == 3010 || status == 1641) return true;
    const std::string outcome =
        status ? " did not finish (exit code " + std::to_string(*status) + ")." : " could not be started.";
    // A downloaded file that failed is removed, so that the next run fetches it afresh
    // instead of running the same broken file again; Install has nothing left to run.
    bool removed = false;
    if (downloaded) {
        try {
            DeleteAppFile(app_, name);
            removed = true;
            cmdInstall->SetEnabled(false);
        } catch (const RuntimeError&) {
            // A file that cannot be removed stays; the box asks for a new start only.
        }
    }
    const std::string advice = removed
                                   ? "It has been removed; please start the installation again to download it again."
                                   : "Please start the installation again.";
    ShowProgress(name + outcome + " " + advice);
    app_.UI().MessageBox(name + outcome + "\r\r" + advice, ui::kExclamation, "Installation Did Not Finish");
    return false;
}

void frmInstallUpgrades::cmdClose_Click() { Unload(); }

}  // namespace relaydesk::wizard
