#include "wizard/frmDownload.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "platform/error/RuntimeError.h"
#include "platform/text/AnsiQt.h"
#include "startup/Helpers.h"
#include "wizard/WizardServices.h"

namespace relaydesk::wizard {
namespace {

constexpr std::size_t kChunkSize = 1024;
// The chunks are small; the file takes them in writes of this size. (The C library
// keeps its own 4 KiB buffer unless it is handed one.) Writes of 64 KiB and more made
// the whole upgrade slower, not faster, in the upgrade benchmark.
constexpr std::size_t kWriteBufferSize = 16 * 1024;
constexpr int kCancelWaitMilliseconds = 2000;
constexpr std::int32_t kTypeMismatch = 13;
constexpr std::int32_t kDivisionByZero = 11;
constexpr std::int32_t kHttpError = 35757;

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

// The percentage of the file one chunk represents, rounded to 4 decimal places.
double ChunkStep(std::int32_t contentLength) {
    if (contentLength == 0) throw RuntimeError(kDivisionByZero, "Division by zero", "frmDownload");
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", static_cast<double>(kChunkSize) / contentLength * 100);
    return std::strtod(text, nullptr);
}

}  // namespace

frmDownload::frmDownload(Application& app, QWidget* owner) : WizardForm("frmDownload", 4935, 3510, owner), app_(app) {
    setModal(true);
    Image1 = AddPicture("Image1", 120, 120, 480, 480);
    Label4 = AddLabel("Label4", "Quillmark Download", Tahoma(9.75, true), 840, 240, 3975, 375);
    lblApp = AddLabel("lblApp", "Please wait, downloading selected components.", Tahoma(9.75), 120, 840, 4695,
                      375);
    ProgressBar1 = AddProgressBar("ProgressBar1", 120, 1320, 4695, 375);
    cmdCancel = AddButton("cmdCancel", "Cancel", 3120, 3000, 1695, 375);
    cmdCancel->setEnabled(false);
    AddLine("Line1", 2, kGrayLine, 120, 720, 4800, 720);
    AddLine("Line1", 1, kGrayLine, 120, 2640, 4800, 2640);
    AddLine("Line1", 0, kLightGrayLine, 240, 1440, 6840, 1440);
    tmrWait = new QTimer(this);
    tmrWait->setObjectName("tmrWait");
    tmrWait->setInterval(kCancelWaitMilliseconds);

    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(tmrWait, &QTimer::timeout, this, [this] { tmrWait_Timer(); });
    InetDownload.SetStateChanged([this](int state) { InetDownload_StateChanged(state); });
}

frmDownload::~frmDownload() { InetDownload.SetStateChanged({}); }

void frmDownload::ShowModal() {
    Form_Load();
    Centre();
    exec();
}

void frmDownload::Form_Load() {
    DownloadFileName = GetFileName(URL_);
    setWindowTitle(text::AnsiToQString("Download " + DownloadFileName));
    if (!DownloadFileName.empty()) {
        try {
            DeleteAppFile(app_, DownloadFileName);
        } catch (const RuntimeError&) {
            // A name that would leave the program's directory is never touched; the
            // target cannot be opened either, so the transfer ends unfinished.
        }
    }
    StartDownload();
}

void frmDownload::StartDownload() {
    cmdCancel->setEnabled(true);
    ProgressBar1->SetValue(0);
    if (URL_.empty()) {
        app_.UI().MessageBox("No URL Specified. Specify a url for a file to download.", ui::kExclamation,
                             "No URL Specified");
        return;
    }
    try {
        InetDownload.Execute(URL_, "GET");
    } catch (const RuntimeError& failure) {
        // The request could not even start (a malformed address): say so; the window
        // stays open until Cancel, as after any other failed transfer.
        ShowError(app_.UI(), "StartDownload()", failure.number(), failure.description());
    }
}

void frmDownload::InetDownload_StateChanged(int State) {
    // After a Cancel press nothing is written any more.
    if (State != transfer::icResponseCompleted || receiving_ || stopReceiving_) return;
    receiving_ = true;
    ReceiveResponse();
    receiving_ = false;
}

void frmDownload::ReceiveResponse() {
    std::vector<char> writeBuffer;  // outlives `target`, which writes through it
    std::FILE* target = nullptr;
    try {
        // An error page is not the file: a status of 400 or above fails the transfer.
        if (InetDownload.ResponseCode() >= 400) {
            throw RuntimeError(kHttpError, "HTTP status " + std::to_string(InetDownload.ResponseCode()),
                               "frmDownload");
        }
        const std::int32_t ContentLength = ToLong(InetDownload.GetHeader("Content-length"));
        const double Step = ChunkStep(ContentLength);

        const std::string path = AppFilePath(app_, DownloadFileName);
        target = std::fopen(path.c_str(), "wb");
        if (target == nullptr) throw RuntimeError(75, "Path/File access error", "frmDownload");
        writeBuffer.resize(kWriteBufferSize);
        std::setvbuf(target, writeBuffer.data(), _IOFBF, writeBuffer.size());

        transfer::InternetTransfer::Bytes chunk = InetDownload.GetChunk(kChunkSize);
        app_.UI().DoEvents();
        bool finished = false;
        while (!finished && !stopReceiving_) {
            if (std::fwrite(chunk.data(), 1, chunk.size(), target) != chunk.size()) {
                throw RuntimeError(61, "Disk full", "frmDownload");
            }
            if (ProgressBar1->Value() < 100) {
                const double next = static_cast<double>(ProgressBar1->Value()) + Step;
                ProgressBar1->SetValue(next <= 100 ? static_cast<float>(next) : 100.0f);
            }
            chunk = InetDownload.GetChunk(kChunkSize);
            app_.UI().DoEvents();
            if (chunk.empty() && !stopReceiving_) {
                finished = true;
                if (std::fclose(target) != 0) {
                    target = nullptr;
                    throw RuntimeError(61, "Disk full", "frmDownload");
                }
                target = nullptr;
                DownloadComplete_ = true;
                Unload();
            }
        }
    } catch (const RuntimeError&) {
        StopTransfer();
    }
    if (target != nullptr) std::fclose(target);
}

void frmDownload::StopTransfer() {
    if (InetDownload.StillExecuting()) InetDownload.Cancel();
}

void frmDownload::cmdCancel_Click() {
    cmdCancel->setEnabled(false);
    DownloadComplete_ = false;
    stopReceiving_ = true;
    StopTransfer();
    tmrWait->start();
}

void frmDownload::tmrWait_Timer() {
    tmrWait->stop();
    try {
        DeleteAppFile(app_, DownloadFileName);
    } catch (const RuntimeError&) {
        // A partial file that cannot be removed stays; the download is unfinished anyway.
    }
    Unload();
}

void frmDownload::closeEvent(QCloseEvent* event) {
    // Closed by its close box in the middle of a transfer: nothing more is fetched or
    // written, and the download stays unfinished.
    if (!DownloadComplete_) {
        stopReceiving_ = true;
        StopTransfer();
        tmrWait->stop();
    }
    WizardForm::closeEvent(event);
}

}  // namespace relaydesk::wizard
