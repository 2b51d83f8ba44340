#include "wizard/FileDownloads.h"

#include "platform/error/RuntimeError.h"
#include "startup/Helpers.h"
#include "wizard/VendorSite.h"
#include "wizard/WizardServices.h"
#include "wizard/frmDownload.h"

namespace relaydesk::wizard {
namespace {

// Fetches one application file (its name is one of the program's directory); false
// when it did not arrive whole.
bool DownloadOne(Application& app, WizardForm* owner, const FileEntry& entry) {
    frmDownload download(app, owner);
    download.URL(app.ServerURL + "/" + entry.FileName);
    download.Published(entry);
    download.ShowModal();
    return download.DownloadComplete();
}

}  // namespace

bool DownloadFileList(Application& app, WizardForm* owner, const DownloadPass& pass) {
    try {
        DeleteAppFile(app, pass.scriptList);
    } catch (const RuntimeError&) {
        // An old list that cannot be removed is appended to, as it always was.
    }
    for (std::size_t i = 0; i < app.FileList.size(); ++i) {
        const FileEntry entry = app.FileList[i];
        if (entry.Kind == kApplicationFile) {
            // A name that would leave the program's directory is never fetched; another
            // try cannot help, so the box does not ask for one.
            if (!IsAppFileName(app, entry.FileName)) {
                app.UI().MessageBox("Download did not finish.\r\rThe server offered the file name \"" +
                                        entry.FileName + "\", which cannot be stored here. Please contact " +
                                        kSupportAddress + ".",
                                    ui::kExclamation, pass.unfinishedTitle);
                return false;
            }
            if (!DownloadOne(app, owner, entry)) {
                app.UI().MessageBox(pass.unfinishedText, ui::kExclamation, pass.unfinishedTitle);
                return false;
            }
        } else {
            try {
                AppendToFile(app, entry.FileName, pass.scriptList);
            } catch (const RuntimeError& failure) {
                ShowError(app.UI(), "cmdDownload_Click()", failure.number(), failure.description());
                return false;
            }
        }
    }
    return true;
}

}  // namespace relaydesk::wizard
