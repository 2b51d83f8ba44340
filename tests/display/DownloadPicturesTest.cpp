// The download window of the real program, in pictures taken during real downloads
// from the demo server: the progress bar while a throttled file comes in, and the line
// that says why a download stopped.
#include <QLabel>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "tests/display/DisplaySupport.h"
#include "tests/display/ProgramRun.h"
#include "tools/demoserver/DemoServer.h"
#include "platform/forms/FormSurfaceQt.h"
#include "wizard/FormLook.h"

namespace relaydesk::display {
namespace {

// Design places of the download window's controls.
const QRect kBar = DesignRect(120, 1320, 4695, 375);                // frmDownload ProgressBar1
const QPoint kCancel = DesignRect(3120, 3000, 1695, 375).center();  // frmDownload cmdCancel
// frmDownload lblApp, from its top down to the bar: the room its text has.
const QRect kStatusLine(DesignRect(120, 840, 4695, 375).topLeft(), QPoint(kBar.right(), kBar.top() - 1));

std::uintmax_t SizeOf(const std::string& path) {
    std::error_code missing;
    const std::uintmax_t size = std::filesystem::file_size(path, missing);
    return missing ? 0 : size;
}

class DownloadPictures : public ProgramRun {
protected:
    // The demo server offers `name` as the only upgrade file, at most `rate` bytes a
    // second; an upgrade starts and Download is pressed once the list is on the screen.
    // Returns the upgrade window.
    ClientWindow StartDownloading(const std::string& name, std::size_t rate) {
        ServeUpgrades("file Application 4 3 0 " + name + " The file\n", rate);
        const ClientWindow upgrade = OpenUpgradeList();
        if (upgrade.id != 0) ClickAt(upgrade, kDownload);
        return upgrade;
    }
};

TEST_F(DownloadPictures, TheBarIsDrawnInEveryPictureAndKeepsUpWithTheBytesOnDisk) {
    constexpr std::size_t kSize = 450000;
    constexpr std::size_t kRate = 150000;  // three seconds of transfer
    {
        std::ofstream file(vendor + "/Big.exe", std::ios::binary);
        for (std::size_t i = 0; i < kSize; ++i) file.put(static_cast<char>((i * 7919) >> 5));
    }
    const ClientWindow upgrade = StartDownloading("Big.exe", kRate);
    ASSERT_NE(upgrade.id, 0u);
    const std::optional<unsigned long> downloadId = WaitForWindow("^Download Big\\.exe$");
    ASSERT_TRUE(downloadId) << ProgramOutput();
    const ClientWindow download = Client(*downloadId, kDownloadWindow);

    // Pictures all through the transfer, from the window's first painting on, each
    // between two looks at the file on disk.
    ASSERT_LT(BlackShare(PaintedPicture(download.id)), 0.02) << "the download window was never painted";
    struct Reading {
        std::uintmax_t before, after;
        BarReading bar;
        std::string picture;
    };
    std::vector<Reading> readings;
    // The bytes on disk: in "Big.exe.partial" while they come, under the file's own
    // name once the whole file has been checked.
    const auto onDisk = [&] { return std::max(SizeOf(product + "/Big.exe.partial"), SizeOf(product + "/Big.exe")); };
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end) {
        const std::uintmax_t before = onDisk();
        const QImage picture = Picture(download);
        const std::uintmax_t after = onDisk();
        // A whole file: the window closes; later pictures would show nothing of it.
        if (after >= kSize || picture.isNull()) break;
        const std::string name = "bar-" + std::to_string(readings.size() + 100).substr(1);
        readings.push_back({before, after, ReadBar(picture, kBar), SavePicture(picture, name)});
        std::this_thread::sleep_for(100ms);  // the pace of the pictures
    }

    // The bar may be behind the file on disk by the bytes of 0.1 s of transfer, and by
    // a pixel column or two of drawing. It may be ahead by as much, and by what the
    // window holds in its file buffer (16 KiB) before it writes it out.
    const double slackSeconds = 0.1 + 2.0 * kSize / kBar.width() / kRate;
    const double bufferSeconds = 16.0 * 1024 / kRate;
    int partWay = 0;
    double behind = 0, ahead = 0;  // the largest, in seconds of transfer
    for (const Reading& r : readings) {
        const double shown = r.bar.share * kSize;
        SCOPED_TRACE(r.picture + ": " + std::to_string(r.before) + " to " + std::to_string(r.after) +
                     " bytes on disk, the bar shows " + std::to_string(static_cast<long>(shown)));
        EXPECT_TRUE(r.bar.frame);
        if (r.before > 0) ++partWay;
        if (r.before >= kSize / 30) {
            EXPECT_GT(r.bar.filledColumns, 0);
        }
        behind = std::max(behind, (static_cast<double>(r.before) - shown) / kRate);
        ahead = std::max(ahead, (shown - static_cast<double>(r.after)) / kRate);
        EXPECT_LE((static_cast<double>(r.before) - shown) / kRate, slackSeconds);
        EXPECT_LE((shown - static_cast<double>(r.after)) / kRate, slackSeconds + bufferSeconds);
    }
    std::cout << readings.size() << " pictures, " << partWay << " part-way; the bar was at most " << behind
              << " s behind and " << ahead << " s ahead of the file\n";
    EXPECT_GE(partWay, 5) << "too few pictures part-way through the download";

    // The file is whole and the upgrade goes on to the install window; its Close ends
    // the program.
    const std::optional<unsigned long> install = WaitForWindow("^Quillmark Web Installation$", upgrade.id);
    ASSERT_TRUE(install) << ProgramOutput();
    EXPECT_EQ(SizeOf(product + "/Big.exe"), kSize);
    SavePicture(PaintedPicture(*install), "install");
    ClickAt(Client(*install, kInstallWindow), kClose);
    const std::optional<int> ended = WaitForEnd(10s);
    ASSERT_TRUE(ended) << ProgramOutput();
    EXPECT_EQ(DescribeEnd(*ended), "exit status 0") << ProgramOutput();
}

TEST_F(DownloadPictures, TheLineOfAStoppedDownloadIsDrawnWhole) {
    if (TestedWay() == Way::kWine) {
        GTEST_SKIP() << "the line is compared with Qt's drawing of it; the Windows program draws with the "
                        "system's fonts";
    }
    // The file is missing from the vendor folder: the server answers 404.
    const ClientWindow upgrade = StartDownloading("Missing.exe", 0);
    ASSERT_NE(upgrade.id, 0u);
    const std::optional<unsigned long> downloadId = WaitForWindow("^Download Missing\\.exe$");
    ASSERT_TRUE(downloadId) << ProgramOutput();
    const ClientWindow download = Client(*downloadId, kDownloadWindow);

    // The line as a label of the window's width draws it with room to spare.
    QLabel reference("The download stopped: the server answered 404 Not Found. Press Cancel.");
    reference.setFont(forms::TahomaFont(wizard::Tahoma(9.75)));
    reference.setWordWrap(true);
    reference.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    reference.resize(kStatusLine.width(), 4 * kStatusLine.height());
    const QImage drawn = reference.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect ink = InkBounds(drawn, drawn.rect());
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_LT(ink.bottom(), kStatusLine.height()) << "the line needs more room than the window gives it";

    QImage picture;
    const bool shown = WaitUntil(
        [&] {
            picture = Picture(download);
            return InkBounds(picture, kStatusLine) == ink;
        },
        10s);
    const std::string path = SavePicture(picture, "stopped");
    EXPECT_TRUE(shown) << path;
    // Not only the same extent: the same text, pixel for pixel but for a few.
    const QImage line = picture.copy(kStatusLine);
    const QImage expected = drawn.copy(QRect(QPoint(0, 0), kStatusLine.size()));
    EXPECT_LE(DifferingPixels(line, expected, line.rect()), line.width() * line.height() / 100) << path;
    EXPECT_FALSE(std::filesystem::exists(product + "/Missing.exe"));

    // Cancel closes it, the caller says the download did not finish, and the program
    // ends when its window is closed.
    ClickAt(download, kCancel);
    const std::optional<unsigned long> box = WaitForWindow("^Download Did Not Finish$");
    ASSERT_TRUE(box) << ProgramOutput();
    SavePicture(PaintedPicture(*box), "did-not-finish");
    PressCloseBox(*box);
    ASSERT_TRUE(WaitUntil([&] { return !FindProgramWindow(pid, "^Download Did Not Finish$"); }, 10s));
    PressCloseBox(upgrade.id);
    const std::optional<int> ended = WaitForEnd(10s);
    ASSERT_TRUE(ended) << ProgramOutput();
    EXPECT_EQ(DescribeEnd(*ended), "exit status 0") << ProgramOutput();
}

}  // namespace
}  // namespace relaydesk::display
