// forms_show SECONDS: shows the download window (its bar part-way), a second download
// window whose bar is busy, and the upgrade window with a few upgrades, side by side,
// for SECONDS seconds, then ends: pictures of the screen are taken meanwhile
// (scripts/forms-pictures.sh).
#include <windows.h>

#include <cstdlib>
#include <memory>

#include "platform/forms/FormSurface.h"
#include "tests/platform/forms/FormWindows.h"

namespace {

using namespace relaydesk;

struct QuietEvents : forms::FormEvents {
    void Clicked(forms::ControlId) override {}
    void TimerFired(int) override { PostQuitMessage(0); }  // the time is up
    bool CloseRequested() override { return true; }
    void KeyPressed(forms::Key) override {}
    void Closed() override {}
};

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
    auto toolkit = forms::FormToolkit::Start(argc, argv);
    QuietEvents events;
    std::unique_ptr<forms::FormSurface> windows[3];
    return toolkit->Run([&] {
        using testing::DownloadWindow;
        using testing::UpgradeWindow;
        windows[0] = forms::FormSurface::Create(UpgradeWindow::Description(), events);
        for (const char* item : {"Quillmark 4.2 service pack", "Spelling dictionaries (English)",
                                 "Template gallery update"}) {
            windows[0]->AddItem(UpgradeWindow::kList, item);
        }
        windows[0]->SetText(UpgradeWindow::kStatus, "Select the upgrades to download.");
        windows[1] = forms::FormSurface::Create(DownloadWindow::Description(), events);
        windows[1]->SetText(DownloadWindow::kStatus, "Downloading Quillmark 4.2 service pack...");
        windows[1]->SetBarValue(DownloadWindow::kBar, 100.0f);
        windows[1]->SetBarValue(DownloadWindow::kBar, 42.0f);
        windows[2] = forms::FormSurface::Create(DownloadWindow::Description(), events);
        windows[2]->SetText(DownloadWindow::kStatus, "Connecting...");
        windows[2]->SetBarBusy(DownloadWindow::kBar, true);
        int left = 20;
        for (auto& window : windows) {
            window->Show();
            ::SetWindowPos(reinterpret_cast<HWND>(window->NativeHandle()), nullptr, left, 20, 0, 0,
                           SWP_NOSIZE | SWP_NOZORDER);
            left += left == 20 ? 500 : 370;
        }
        windows[0]->StartTimer(1, seconds * 1000);
    });
}
