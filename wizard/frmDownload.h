#pragma once
// The download window: fetches one file from the vendor's server into the program's
// directory with a progress bar, and lets the user cancel. The caller creates an
// instance, sets URL, shows it modally and then reads DownloadComplete.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/error/RuntimeError.h"
#include "platform/signing/Signing.h"
#include "platform/transfer/InternetTransfer.h"
#include "startup/Application.h"
#include "wizard/FormLook.h"

namespace relaydesk::wizard {

class frmDownload : public WizardForm {
public:
    frmDownload(Application& app, WizardForm* owner);
    ~frmDownload() override;

    // The file's full address. Starts nothing by itself.
    void URL(const std::string& value) { URL_ = value; }
    // What the file list says of the file (its name, version, SHA256 and SIGNATURE):
    // the body must match it, and the vendor's key when one is known, before it
    // takes the file's name.
    void Published(const FileEntry& entry);
    // True only after the whole response body has been written to the target file.
    bool DownloadComplete() const { return DownloadComplete_; }

    // Loads the window and shows it modally; returns when it has unloaded or been closed.
    // Raises ui::WaitInterrupted when the window whose handler called it was closed
    // meanwhile.
    void ShowModal();

    // Event handlers.
    void Form_Load();
    void InetDownload_StateChanged(int State);
    void cmdCancel_Click();
    void tmrWait_Timer();

    // Controls, named as designed.
    Control* Image1;
    Label* Label4;
    Label* lblApp;
    ProgressBar* ProgressBar1;
    Button* cmdCancel;
    Timer* tmrWait;
    transfer::InternetTransfer InetDownload;

protected:
    void StopWork() override;
    // Escape presses Cancel while Cancel can be pressed.
    void EscapePressed() override;

private:
    void StartDownload();
    // Reads the response into the target file, one 1024-byte chunk at a time.
    void ReceiveResponse();
    // The next chunk of the body: 1024 bytes, fewer only at its end.
    transfer::InternetTransfer::Bytes NextChunk();
    void StopTransfer();
    // The body is written to NAME.partial and renamed to NAME only once it is whole
    // and checked; Cancel, the close box and the timer remove what was written.
    std::string PartialName() const { return DownloadFileName + ".partial"; }
    void RemovePartialFile();
    // What the list and the configuration say this file must be.
    signing::Expectation Expected() const;
    // Raises kNotAsPublished (after deleting the partial file) when the whole body, of
    // `size` bytes, is not the file the vendor published.
    void CheckPublished(std::uint64_t size);
    // lblApp says why the download stopped and that Cancel is the way out.
    void ShowStopped(const RuntimeError& failure);

    Application& app_;
    std::string URL_;
    std::string DownloadFileName;
    signing::Expectation published_;
    std::optional<std::uint64_t> publishedSize_;
    bool DownloadComplete_ = false;
    // Set while the chunk loop runs, and when a Cancel press or the close box asks it
    // to stop fetching and writing.
    bool receiving_ = false;
    bool stopReceiving_ = false;
    // How often the transfer control has started the body again from its first byte
    // (icRestarted).
    int restarts_ = 0;
};

}  // namespace relaydesk::wizard
