/*
 * Registers a first installation with the vendor's server and offers its files for download. Show
 * centres the window and runs Form_Load as a handler, which shows the window, fetches the list
 * through Inet1 and fills lstInstallFiles. Download stays disabled until that list yields files,
 * then fetches them with "Create.sql" as the script list and passes to frmInstall. Close and
 * StopWork both cancel a transfer that is still running.
 */
#include "wizard/frmRegister.h"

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
#include "wizard/frmInstall.h"

namespace relaydesk::wizard {
namespace {

// Label1 once the list request has failed, so that no wait is still shown.
constexpr const char* kNotFetchedText = "The list of files could not be fetched.";

}  // namespace

frmRegister::frmRegister(Application& app, const WizardServices& services)
    : WizardForm("frmRegister", 6975, 5115), app_(app), services_(services) {
    DeleteOnClose();
    Image1 = AddPicture("Image1", 360, 240, 930, 960);
    Label4 = AddLabel("Label4", "Quillmark Web Registration", Tahoma(12, true), 1800, 480, 5055, 615);
    Label1 = AddLabel("Label1",
                      "Quillmark is now registering your installation and retrieving files for download.", Tahoma(9.75),
                      360, 1560, 6375, 855);
    lstInstallFiles = AddListBox("lstInstallFiles", 360, 1920, 6375, 2010);
    lstInstallFiles->SetVisible(false);
    cmdHelp = AddButton("cmdHelp", "Help", 360, 4560, 975, 375);
    cmdClose = AddButton("cmdClose", "Close", 2640, 4560, 1935, 375);
    cmdDownload = AddButton("cmdDownload", "Download", 4920, 4560, 1935, 375);
    AddLine("Line1", 2, kGrayLine, 120, 1440, 6840, 1440);
    AddLine("Line1", 0, kGrayLine, 120, 4200, 6840, 4200);

    SetDefaultButton(cmdDownload);
    OnClick(cmdDownload, [this] { cmdDownload_Click(); });
    OnClick(cmdHelp, [this] { cmdHelp_Click(); });
    OnClick(cmdClose, [this] { cmdClose_Click(); }, WhileBusy::kHandled);
}

void frmRegister::Show() {
    Centre();
    RunHandler([this] { Form_Load(); });
}

void frmRegister::StopWork() {
    if (Inet1.StillExecuting()) Inet1.Cancel();
}

void frmRegister::Form_Load() {
    try {
        std::int16_t result = kNoFiles;
        std::optional<std::string> reply;
        {
            // The hourglass lives only for the fetch and the parse; the braces end it before the
            // outcome is reported, the early return included.
            ui::PointerScope hourglass(app_.UI(), ui::kHourglassPointer);
            // Disabled before the window appears, so Download cannot be pressed before a list with
            // files has been read; only the middle outcome below enables it.
            cmdDownload->SetEnabled(false);
            ShowWindow();
            RequestURL = RegistrationRequest(app_);
            // Each progress line from FetchList goes to SetStatus, which repaints Label1 at once.
            reply = FetchList(app_, Inet1, RequestURL, [this](const std::string& line) { SetStatus(line); });
            if (!reply) {  // the box has said what the server answered
                SetStatus(kNotFetchedText);
                return;
            }
            ListFeed list(*lstInstallFiles);
            result = GetFiles(app_, *reply, &list);
        }
        // Three outcomes. kNoFiles with a reply counting 0 files means nothing is offered, and any
        // other result shows the list. kNoFiles while the reply counts files, say 3 that GetFiles
        // could not use, is reported as a failure to connect.
        if (result == kNoFiles && CountFiles(*reply) == 0) {
            // A list that offers nothing is an answer, not a failure to connect.
            SetStatus("No files are available for this installation.");
        } else if (result != kNoFiles) {
            SetStatus("Quillmark is now registering your installation and retrieving files for download.");
            lstInstallFiles->SetVisible(true);
            cmdDownload->SetEnabled(true);
        } else {
            SetStatus(kNotFetchedText);
            app_.UI().MessageBox(std::string("Cannot connect to ") + kVendorWebSite + "\r" +
                                     "Ensure a network connection is present or please contact " + kSupportAddress,
                                 ui::kExclamation, "Cannot Connect");
        }
    } catch (const RuntimeError& failure) {
        SetStatus(kNotFetchedText);
        // A RuntimeError from the request or the parse ends here with its number and description,
        // and Download stays disabled.
        app_.UI().MessageBox("Error was occurred.\r\nError #: " + std::to_string(failure.number()) +
                                 "\r\nDescription: " + failure.description(),
                             ui::kExclamation, kApplicationTitle);
    }
}

void frmRegister::SetStatus(const std::string& line) {
    Label1->SetText(line);
    Label1->Repaint();
}

void frmRegister::cmdDownload_Click() {
    const DownloadPass pass{"Create.sql", "Download Not Finished",
                            "Download did not finish.\r\rPlease click the download button to try again."};
    // A failed pass returns with this window still loaded, so Download can be pressed again as the
    // box text asks.
    if (!DownloadFileList(app_, this, pass)) return;
    // This window unloads before frmInstall is shown; the new form is not held here, and its
    // constructor calls DeleteOnClose.
    Unload();
    (new frmInstall(app_, services_))->Show();
}

void frmRegister::cmdHelp_Click() { ShowInstallHelp(app_, services_); }

void frmRegister::cmdClose_Click() {
    // As in StopWork, a transfer still running is cancelled before the window unloads.
    if (Inet1.StillExecuting()) Inet1.Cancel();
    Unload();
}

}  // namespace relaydesk::wizard
