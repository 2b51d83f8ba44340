/*
 * Asks the vendor's server which upgrades apply to this installation and lists them. Show runs
 * Form_Load as a handler, which shows the window, fetches and parses the list through Inet1 and
 * picks one of three outcomes. NoUpgrades, set there, turns Download into an Exit button.
 * Otherwise Download fetches the files with "Upgrade.sql" as the script list and passes to
 * frmInstallUpgrades.
 */
#include "wizard/frmUpgrade.h"

#include "platform/error/RuntimeError.h"
#include "startup/FileListReply.h"
#include "startup/Helpers.h"
#include "startup/ReplyChecks.h"
#include "wizard/FileDownloads.h"
#include "wizard/ListRequest.h"
#include "wizard/ListBox.h"
#include "wizard/RequestAddress.h"
#include "wizard/VendorSite.h"
#include "wizard/WizardServices.h"
#include "wizard/frmInstallUpgrades.h"

namespace relaydesk::wizard {
namespace {

// The status line once the list request has failed, so that no wait is still shown.
constexpr const char* kNotFetchedText = "The list of upgrades could not be fetched.";

}  // namespace

frmUpgrade::frmUpgrade(Application& app, const WizardServices& services)
    : WizardForm("frmUpgrade", 7095, 5115), app_(app), services_(services) {
    DeleteOnClose();
    Image1 = AddPicture("Image1", 360, 240, 930, 960);
    Label4 = AddLabel("Label4", "Quillmark Web Upgrade", Tahoma(12, true), 1800, 480, 4935, 615);
    lblStatus = AddLabel("lblStatus", "Getting a list of upgrade files.", Tahoma(9.75), 360, 1560, 6375, 495);
    lstUpgrades = AddListBox("lstUpgrades", 360, 2040, 6375, 2010);
    lstUpgrades->SetVisible(false);
    cmdHelp = AddButton("cmdHelp", "Help", 360, 4560, 975, 375);
    cmdClose = AddButton("cmdClose", "Close", 2640, 4560, 1935, 375);
    cmdDownload = AddButton("cmdDownload", "Download", 4800, 4560, 1935, 375);
    AddLine("Line1", 2, kGrayLine, 120, 1440, 6840, 1440);
    AddLine("Line1", 1, kGrayLine, 120, 4200, 6840, 4200);

    SetDefaultButton(cmdDownload);
    OnClick(cmdDownload, [this] { cmdDownload_Click(); });
    OnClick(cmdHelp, [this] { cmdHelp_Click(); });
    OnClick(cmdClose, [this] { cmdClose_Click(); }, WhileBusy::kHandled);
}

void frmUpgrade::Show() {
    Centre();
    RunHandler([this] { Form_Load(); });
}

void frmUpgrade::StopWork() {
    if (Inet1.StillExecuting()) Inet1.Cancel();
}

void frmUpgrade::Form_Load() {
    ShowWindow();
    cmdDownload->SetEnabled(false);
    const std::string request = UpgradeRequest(app_);
    std::int16_t result = kNoFiles;
    std::optional<std::string> reply;
    {
        ui::PointerScope hourglass(app_.UI(), ui::kHourglassPointer);
        // A RuntimeError from FetchList leaves reply empty, while one from GetFiles leaves it set;
        // the outcome test below tells these apart.
        try {
            reply = FetchList(app_, Inet1, request, [this](const std::string& line) { SetStatus(line); });
            if (!reply) {  // the box has said what the server answered
                SetStatus(kNotFetchedText);
                return;
            }
            ListFeed list(*lstUpgrades);
            result = GetFiles(app_, *reply, &list);
        } catch (const RuntimeError&) {
            // The server could not be reached: the same report as for an unusable reply.
            result = kNoFiles;
        }
    }
    // For example, GetFiles throwing on a reply of 0 files lands here as no upgrades. Throwing on
    // a reply of 2 files, or FetchList throwing, reaches the Cannot Connect box instead.
    if (result == kNoFilesAvailable || (reply && result == kNoFiles && CountFiles(*reply) == 0)) {
        // A list that offers nothing is an answer, not a failure to connect.
        NoUpgrades = true;
        // Download is relabelled and re-enabled as an exit; the status text shows which of the two
        // empty answers came.
        cmdDownload->SetText("Exit");
        lblStatus->SetText(result == kNoFilesAvailable ? "No upgrades available" : "No upgrades are available.");
        cmdDownload->SetEnabled(true);
    } else if (result == kNoFiles) {
        SetStatus(kNotFetchedText);
        app_.UI().MessageBox(std::string("Cannot connect to ") + kVendorWebSite + "." + "\r" +
                                 "Please try later or contact " + kSupportAddress,
                             ui::kExclamation, "Cannot Connect");
    } else {
        // Only here is the list shown; Download keeps its label and fetches.
        lblStatus->SetText("These upgrades are available. Click Download to fetch them.");
        lstUpgrades->SetVisible(true);
        cmdDownload->SetEnabled(true);
    }
}

void frmUpgrade::SetStatus(const std::string& line) {
    lblStatus->SetText(line);
    // Repaint shows each line from FetchList while the load handler is still running.
    lblStatus->Repaint();
}

void frmUpgrade::cmdDownload_Click() {
    // NoUpgrades is set only in Form_Load, so this branch applies only after an empty answer.
    if (NoUpgrades) {
        Unload();
        return;
    }
    const DownloadPass pass{"Upgrade.sql", "Download Did Not Finish",
                            "Download did not finish.\r\rPlease start the download again."};
    // A failed pass returns with the window still loaded, so the download can be started again. On
    // success this window unloads before frmInstallUpgrades, whose constructor calls
    // DeleteOnClose, is shown.
    if (!DownloadFileList(app_, this, pass)) return;
    Unload();
    (new frmInstallUpgrades(app_, services_))->Show();
}

void frmUpgrade::cmdHelp_Click() { ShowInstallHelp(app_, services_); }

void frmUpgrade::cmdClose_Click() {
    // As StopWork does, a transfer still running is cancelled first.
    if (Inet1.StillExecuting()) Inet1.Cancel();
    Unload();
}

}  // namespace relaydesk::wizard
