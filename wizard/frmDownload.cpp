#include "wizard/frmDownload.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <vector>

#include "platform/error/RuntimeError.h"
#include "platform/files/Files.h"
#include "platform/ui/Interruption.h"
#include "startup/Helpers.h"
#include "wizard/DownloadStopReason.h"
#include "wizard/WizardServices.h"

namespace relaydesk::wizard {
namespace {

constexpr std::size_t kChunkSize = 1024;
constexpr const char* kDownloadingText = "Please wait, downloading selected components.";
// The tries again the transfer control makes with its default settings.
const std::size_t kRetryLimit = transfer::TransferSettings{}.retryPauses.size();
constexpr int kCancelWaitMilliseconds = 2000;

// A header text read as a 32-bit signed integer, the way the system converts text to a
// whole number: blanks around it are allowed and a fraction rounds to even.
std::int32_t ToLong(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    while (end != nullptr && *end == ' ') ++end;
    const double rounded = std::nearbyint(value);
    if (end == begin || *end != '\0' || !std::isfinite(value) ||
        rounded < std::numeric_limits<std::int32_t>::min() || rounded > std::numeric_limits<std::int32_t>::max()) {
        throw RuntimeError(kTypeMismatch, "Type mismatch", "frmDownload");
    }
    return static_cast<std::int32_t>(rounded);
}

// The body's length from its "Content-length" header; nothing when the reply has none
// (a chunked body, or one that ends when the server closes the connection).
std::optional<std::int32_t> ContentLengthOf(const std::string& header) {
    if (header.empty()) return std::nullopt;
    const std::int32_t length = ToLong(header);
    // The bar takes no value below its minimum: a negative length is no length.
    if (length < 0) throw RuntimeError(kInvalidValue, "Invalid property value", "frmDownload");
    return length;
}

// The percentage of the file one chunk represents, rounded to 4 decimal places.
double ChunkStep(std::int32_t contentLength) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", static_cast<double>(kChunkSize) / contentLength * 100);
    return std::strtod(text, nullptr);
}

// The target file, written in binary from offset 0. The chunks are small; the file
// takes them through a buffer of its own (the C library keeps a 4 KiB one unless it is
// handed one; writes of 64 KiB and more made the upgrade benchmark slower, not
// faster). On a slow line the buffer is handed on at least every kFlushInterval, so
// the bytes on disk keep up with the bar.
class TargetFile {
public:
    explicit TargetFile(const std::string& path) : path_(path) { Open(); }
    ~TargetFile() {
        if (file_ != nullptr) std::fclose(file_);
    }
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;

    void Write(const std::vector<std::uint8_t>& bytes) {
        // An empty body's one chunk holds nothing (and no buffer fwrite may be given).
        if (bytes.empty()) return;
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) DiskFull();
        written_ += bytes.size();
        const auto now = std::chrono::steady_clock::now();
        if (now - lastFlush_ >= kFlushInterval) {
            if (std::fflush(file_) != 0) DiskFull();
            lastFlush_ = now;
        }
    }

    // The bytes written so far.
    std::uint64_t Written() const { return written_; }

    void Close() {
        std::FILE* file = file_;
        file_ = nullptr;
        if (std::fclose(file) != 0) DiskFull();
    }

    // Empties the file: what follows is written from offset 0 again.
    void Rewind() {
        Close();
        Open();
    }

private:
    void Open() {
        file_ = std::fopen(path_.c_str(), "wb");
        written_ = 0;
        if (file_ == nullptr) throw RuntimeError(files::kAccessError, "Path/File access error", "frmDownload");
        std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
    }

    static constexpr std::size_t kBufferSize = 16 * 1024;
    static constexpr auto kFlushInterval = std::chrono::milliseconds(50);
    [[noreturn]] static void DiskFull() { throw RuntimeError(files::kDiskFull, "Disk full", "frmDownload"); }

    std::string path_;
    std::vector<char> buffer_ = std::vector<char>(kBufferSize);
    std::FILE* file_ = nullptr;
    std::uint64_t written_ = 0;
    std::chrono::steady_clock::time_point lastFlush_ = std::chrono::steady_clock::now();
};

}  // namespace

frmDownload::frmDownload(Application& app, WizardForm* owner) : WizardForm("frmDownload", 4935, 3510, owner), app_(app) {
    Image1 = AddPicture("Image1", 120, 120, 480, 480);
    Label4 = AddLabel("Label4", "Quillmark Download", Tahoma(9.75, true), 840, 240, 3975, 375);
    lblApp = AddLabel("lblApp", kDownloadingText, Tahoma(9.75), 120, 840, 4695, 375);
    ProgressBar1 = AddProgressBar("ProgressBar1", 120, 1320, 4695, 375);
    cmdCancel = AddButton("cmdCancel", "Cancel", 3120, 3000, 1695, 375);
    cmdCancel->SetEnabled(false);
    AddLine("Line1", 2, kGrayLine, 120, 720, 4800, 720);
    AddLine("Line1", 1, kGrayLine, 120, 2640, 4800, 2640);
    AddLine("Line1", 0, kLightGrayLine, 240, 1440, 6840, 1440);
    tmrWait = AddTimer("tmrWait", kCancelWaitMilliseconds, [this] { tmrWait_Timer(); });

    OnClick(cmdCancel, [this] { cmdCancel_Click(); }, WhileBusy::kHandled);
    InetDownload.SetStateChanged(
        [this](int state) { RunHandler([this, state] { InetDownload_StateChanged(state); }); });
}

frmDownload::~frmDownload() { InetDownload.SetStateChanged({}); }

void frmDownload::Published(const FileEntry& entry) {
    published_.fileName = entry.FileName;
    published_.version = entry.Version;
    published_.sha256 = entry.Sha256;
    published_.signature = entry.Signature;
    publishedSize_ = entry.Size;
}

void frmDownload::ShowModal() {
    RunHandler([this] { Form_Load(); });
    Centre();
    ShowWindowModal();
    // The modal run is a wait of the caller's handler: a caller closed meanwhile stops
    // here instead of going on with the next step.
    ui::ThrowIfInterrupted();
}

void frmDownload::Form_Load() {
    DownloadFileName = GetFileName(URL_);
    SetCaption("Download " + DownloadFileName);
    // An older copy of the file stays until the new one is whole and checked, and then
    // is replaced in one rename; only what an earlier try left half-written goes.
    RemovePartialFile();
    StartDownload();
}

void frmDownload::StartDownload() {
    cmdCancel->SetEnabled(true);
    ProgressBar1->SetValue(0);
    if (URL_.empty()) {
        app_.UI().MessageBox("No URL Specified. Specify a url for a file to download.", ui::kExclamation,
                             "No URL Specified");
        return;
    }
    try {
        // With nothing to check the file against, its digest is not taken.
        InetDownload.SetDigestBody(signing::NeedsDigest(Expected()));
        // A body longer than the size the list gives is stopped at once.
        InetDownload.SetBodyLimit(publishedSize_);
        InetDownload.Execute(URL_, "GET");
    } catch (const RuntimeError& failure) {
        // The request could not even start (a malformed address): say so; the window
        // stays open until Cancel, as after any other failed transfer.
        ShowError(app_.UI(), "StartDownload()", failure.number(), failure.description());
        ShowStopped(failure);
    }
}

void frmDownload::InetDownload_StateChanged(int State) {
    // After a Cancel press nothing is written any more.
    if (stopReceiving_) return;
    // The connection broke and the transfer control waits to try again; the bar
    // stays where it was.
    if (State == transfer::icRetrying) {
        lblApp->SetText("The connection was lost. Trying again (" + std::to_string(InetDownload.RetryAttempt()) +
                        " of " + std::to_string(kRetryLimit) + ")...");
        return;
    }
    if (State == transfer::icResumed) {
        lblApp->SetText(kDownloadingText);
        return;
    }
    // The body comes again from its first byte: the chunk loop starts its file again.
    if (State == transfer::icRestarted) {
        ++restarts_;
        lblApp->SetText(kDownloadingText);
        return;
    }
    if (State == transfer::icError && !receiving_) {
        // The request failed before its reply came: nothing is written; the window says why.
        if (auto failure = InetDownload.Failure()) ShowStopped(*failure);
        return;
    }
    if (State != transfer::icResponseCompleted || receiving_) return;
    receiving_ = true;
    ReceiveResponse();
    receiving_ = false;
}

void frmDownload::ReceiveResponse() {
    try {
        // An error page is not the file: a status of 400 or above fails the transfer.
        if (InetDownload.ResponseCode() >= 400) {
            throw RuntimeError(kHttpError, "HTTP status " + std::to_string(InetDownload.ResponseCode()),
                               "frmDownload");
        }
        // Without a length the bar only shows that the body is coming; a length of 0 is
        // an empty file, whole from the start. A body that begins again may have
        // another length, so the bar is planned anew then.
        std::optional<std::int32_t> ContentLength;
        double Step = 0;
        const auto planBar = [&] {
            ContentLength = ContentLengthOf(InetDownload.GetHeader("Content-length"));
            Step = 0;
            ProgressBar1->SetBusy(!ContentLength);
            ProgressBar1->SetValue(ContentLength && *ContentLength == 0 ? 100 : 0);
            if (ContentLength && *ContentLength > 0) Step = ChunkStep(*ContentLength);
        };
        planBar();

        // The file's own name is checked first: an empty one gives no ".partial" either.
        const std::string finalPath = AppFilePath(app_, DownloadFileName);
        const std::string partialPath = AppFilePath(app_, PartialName());
        TargetFile target(partialPath);
        // The restarts of the body the file has caught up with, and those seen before
        // the chunk in hand was read: a chunk read before a restart is old and dropped.
        int fileRestarts = restarts_;
        transfer::InternetTransfer::Bytes chunk = NextChunk();
        int chunkRestarts = restarts_;
        app_.UI().DoEvents();
        bool finished = false;
        while (!finished && !stopReceiving_) {
            if (restarts_ != fileRestarts) {
                target.Rewind();
                planBar();
                fileRestarts = restarts_;
            }
            if (chunkRestarts == restarts_) {
                target.Write(chunk);
                if (ProgressBar1->Value() < 100 && Step > 0) {
                    const double next = static_cast<double>(ProgressBar1->Value()) + Step;
                    ProgressBar1->SetValue(next <= 100 ? static_cast<float>(next) : 100.0f);
                }
            }
            chunk = NextChunk();
            chunkRestarts = restarts_;
            app_.UI().DoEvents();
            if (chunk.empty() && !stopReceiving_) {
                finished = true;
                target.Close();
                CheckPublished(target.Written());
                files::RenameFile(partialPath, finalPath);
                if (!ContentLength) {
                    ProgressBar1->SetBusy(false);
                    ProgressBar1->SetValue(100);
                }
                DownloadComplete_ = true;
                Unload();
            }
        }
    } catch (const RuntimeError& failure) {
        StopTransfer();
        if (!stopReceiving_) ShowStopped(failure);
    }
}

transfer::InternetTransfer::Bytes frmDownload::NextChunk() {
    // The control hands out what it has buffered, which on a slow line is often less
    // than a chunk. A step of the bar stands for a whole chunk, so a short piece is
    // topped up first; otherwise the bar runs ahead of the bytes and is full early.
    transfer::InternetTransfer::Bytes chunk = InetDownload.GetChunk(kChunkSize);
    while (!chunk.empty() && chunk.size() < kChunkSize && !stopReceiving_) {
        const int restartsBefore = restarts_;
        const transfer::InternetTransfer::Bytes more = InetDownload.GetChunk(kChunkSize - chunk.size());
        if (more.empty()) break;
        if (restarts_ != restartsBefore) chunk.clear();  // the body began again meanwhile
        chunk.insert(chunk.end(), more.begin(), more.end());
    }
    return chunk;
}

void frmDownload::ShowStopped(const RuntimeError& failure) {
    const std::string reason = DownloadStopReason(failure, InetDownload.ResponseCode(), InetDownload.StatusText());
    // The line may need two rows: the label takes the room down to the bar. A reason
    // too long for two rows is cut short with an ellipsis (the code page's 0x85), so
    // that what to do still ends the line.
    lblApp->Move(lblApp->Left(), lblApp->Top(), lblApp->Width(), ProgressBar1->Top() - lblApp->Top());
    const auto fits = [this](const std::string& shown) { return lblApp->Fits(DownloadStoppedLine(shown), 2); };
    std::string shown = reason;
    if (!fits(shown)) {
        std::size_t kept = 0;  // the longest start of the reason that fits with the ellipsis
        for (std::size_t low = 0, high = reason.size(); low < high;) {
            const std::size_t middle = (low + high + 1) / 2;
            if (fits(reason.substr(0, middle) + "\x85")) {
                kept = low = middle;
            } else {
                high = middle - 1;
            }
        }
        shown = reason.substr(0, kept);
        while (!shown.empty() && shown.back() == ' ') shown.pop_back();
        shown += "\x85";
    }
    lblApp->SetText(DownloadStoppedLine(shown));
}

signing::Expectation frmDownload::Expected() const {
    signing::Expectation expected = published_;
    expected.publicKeys = app_.VendorPublicKeys;
    if (expected.fileName.empty()) expected.fileName = DownloadFileName;
    return expected;
}

void frmDownload::CheckPublished(std::uint64_t size) {
    if (publishedSize_ && size != *publishedSize_) {
        RemovePartialFile();
        throw RuntimeError(kNotAsPublished, "The file is not the one the vendor published", "frmDownload");
    }
    const signing::Expectation expected = Expected();
    if (!signing::NeedsDigest(expected)) return;
    // The transfer control took the digest as the body streamed in, so there is no
    // second pass over the file.
    const std::optional<signing::Digest> digest = InetDownload.BodyDigest();
    if (!digest) throw RuntimeError(transfer::kRequestFailed, "Request failed", "frmDownload");
    if (signing::IsAsPublished(expected, *digest)) return;
    RemovePartialFile();
    throw RuntimeError(kNotAsPublished, "The file is not the one the vendor published", "frmDownload");
}

void frmDownload::RemovePartialFile() {
    if (DownloadFileName.empty()) return;
    try {
        DeleteAppFile(app_, PartialName());
    } catch (const RuntimeError&) {
        // A partial file that cannot be removed stays; it never carries the file's name.
    }
}

void frmDownload::StopTransfer() {
    if (InetDownload.StillExecuting()) InetDownload.Cancel();
}

void frmDownload::StopWork() {
    // Closed by its close box in the middle of a transfer: nothing more is fetched or
    // written, and the download stays unfinished.
    stopReceiving_ = true;
    StopTransfer();
    tmrWait->SetEnabled(false);
    RemovePartialFile();
}

void frmDownload::cmdCancel_Click() {
    cmdCancel->SetEnabled(false);
    DownloadComplete_ = false;
    stopReceiving_ = true;
    StopTransfer();
    RemovePartialFile();
    tmrWait->SetEnabled(true);
}

void frmDownload::tmrWait_Timer() {
    tmrWait->SetEnabled(false);
    // Removed again: a chunk loop that was stopped by the press may have closed its
    // file after the first removal.
    RemovePartialFile();
    Unload();
}

void frmDownload::EscapePressed() {
    if (cmdCancel->Enabled()) cmdCancel->Click();
}

}  // namespace relaydesk::wizard
