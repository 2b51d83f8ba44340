// The described windows on user32 and comctl32, checked through the real windows: the
// controls' texts and places, the keyboard through the program's message pump, the
// close box, the bar's hand-over and busy mode, modal runs and timers.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/forms/FormSurface.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/UserInterface.h"
#include "tests/platform/forms/FormWindows.h"

namespace relaydesk::forms {
namespace {

using testing::DownloadWindow;
using testing::UpgradeWindow;
using namespace std::chrono_literals;

// Logs every report the surface sends, so a test can check what arrived and in what order.
// allowClose is the answer given to CloseRequested, and the onTimer and onClosed hooks let a test
// act from inside a report: stop a timer, close the window or release the surface.
struct RecordedEvents : FormEvents {
    std::vector<ControlId> clicks;
    std::vector<int> timers;
    int closeRequests = 0;
    int escapes = 0;
    int closed = 0;
    bool allowClose = true;
    std::function<void(int)> onTimer;

    void Clicked(ControlId button) override { clicks.push_back(button); }
    void TimerFired(int timer) override {
        timers.push_back(timer);
        if (onTimer) onTimer(timer);
    }
    bool CloseRequested() override {
        ++closeRequests;
        return allowClose;
    }
    void KeyPressed(Key key) override {
        // Only Escape is counted; every other key is ignored.
        if (key == Key::kEscape) ++escapes;
    }
    void Closed() override {
        ++closed;
        if (onClosed) onClosed();
    }
    std::function<void()> onClosed;
};

// Runs the program's message pump until `done` holds (true) or `limit` has passed.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    // done is checked after each round of dispatch. A wait on no handles returns after at most 2
    // ms or as soon as input arrives, so the loop neither spins nor misses a message.
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        ui::DispatchWaitingMessages();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_ALLINPUT);
    }
}

void RunFor(std::chrono::milliseconds time) {
    // done never holds, so the pump runs for the whole time.
    RunUntil([] { return false; }, time);
}

// The surface gives its window as an opaque value, which is the HWND.
HWND Handle(const FormSurface& surface) { return reinterpret_cast<HWND>(surface.NativeHandle()); }

// The first direct child of the form with that class; a null text matches any text.
HWND Child(const FormSurface& surface, const char* windowClass, const char* text = nullptr) {
    return FindWindowExA(Handle(surface), nullptr, windowClass, text);
}

// A key as the keyboard gives it: to the window that has the focus, through the loop.
void PressKey(const FormSurface& surface, WPARAM key) {
    // The keys are posted to the focused control, so the program's pump handles them as real
    // keystrokes. The form itself is used when nothing has the focus.
    HWND target = GetFocus() != nullptr ? GetFocus() : Handle(surface);
    PostMessageA(target, WM_KEYDOWN, key, 1);
    // The key-up flags: bit 30 says the key was down before and bit 31 that it is being released,
    // with a repeat count of 1.
    PostMessageA(target, WM_KEYUP, key, 1 | (1u << 30) | (1u << 31));
    // Posted messages are only handled once the pump runs.
    RunFor(50ms);
}

int BarPosition(HWND bar) { return static_cast<int>(SendMessageA(bar, PBM_GETPOS, 0, 0)); }

// The screen rectangle is mapped into the parent's client coordinates, with both corners passed as
// two points so that both move.
RECT ClientPlace(HWND control) {
    RECT place{};
    GetWindowRect(control, &place);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&place), 2);
    return place;
}

// The system control that draws a row, found by its class and text as a user's tool
// would find it; none for a line, which the window paints.
HWND ControlOfRow(const FormSurface& surface, const ControlDescription& row) {
    switch (row.kind) {
        case ControlKind::kLabel:
            return Child(surface, "Static", row.text.c_str());
        case ControlKind::kButton:
            return Child(surface, "Button", row.text.c_str());
        case ControlKind::kListBox:
            return Child(surface, "ListBox");
        case ControlKind::kProgressBar:
            return Child(surface, PROGRESS_CLASSA);
        case ControlKind::kPicture:
            // Labels and the picture are both Static controls, so every Static child is scanned
            // for the owner-drawn one.
            for (HWND child = Child(surface, "Static"); child != nullptr;
                 child = FindWindowExA(Handle(surface), child, "Static", nullptr)) {
                // SS_TYPEMASK keeps only the style's type bits; the others would spoil the
                // comparison.
                if ((GetWindowLongPtrA(child, GWL_STYLE) & SS_TYPEMASK) == SS_OWNERDRAW) return child;
            }
            return nullptr;
        case ControlKind::kLine:
            break;
    }
    return nullptr;
}

// Whether (x, y) lies in any row other than a line, with each rectangle half-open: x from left up
// to but not including left + width.
bool Covered(const FormDescription& form, int x, int y) {
    for (const ControlDescription& row : form.controls) {
        const Rect place = PixelRect(row);
        if (row.kind != ControlKind::kLine && x >= place.left && x < place.left + place.width && y >= place.top &&
            y < place.top + place.height) {
            return true;
        }
    }
    return false;
}

class FormSurfaceWin32Test : public ::testing::Test {
protected:
    // Starts the toolkit once for the whole suite. argc and argv are static so that they outlive
    // this call, and the toolkit is released into a raw pointer that stays set for every test.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "forms_win32_test";
        static char* argv[] = {name, nullptr};
        toolkit_ = FormToolkit::Start(argc, argv).release();
    }

    static FormToolkit* toolkit_;
};

FormToolkit* FormSurfaceWin32Test::toolkit_ = nullptr;

TEST_F(FormSurfaceWin32Test, TheWindowHasTheTablesCaptionSizeStylesAndTabOrder) {
    RecordedEvents events;
    const FormDescription form = UpgradeWindow::Description();
    auto surface = FormSurface::Create(form, events);
    HWND window = Handle(*surface);

    char caption[128] = {};
    GetWindowTextA(window, caption, sizeof caption);
    EXPECT_STREQ(caption, "Quillmark Web Installation");
    RECT client{};
    GetClientRect(window, &client);
    // The client area in pixels is the description's width and height passed through Twips.
    EXPECT_EQ(client.right, Twips(form.clientWidth));
    EXPECT_EQ(client.bottom, Twips(form.clientHeight));
    const LONG_PTR style = GetWindowLongPtrA(window, GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
    // WS_EX_CONTROLPARENT lets dialog navigation step into the form's children.
    EXPECT_TRUE(GetWindowLongPtrA(window, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);

    HWND list = Child(*surface, "ListBox");
    EXPECT_FALSE(GetWindowLongPtrA(list, GWL_STYLE) & LBS_SORT);
    EXPECT_EQ(GetWindowLongPtrA(Child(*surface, "Button", "Download"), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_EQ(GetWindowLongPtrA(Child(*surface, "Button", "Help"), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);

    // Tab visits the list, then the buttons left to right, and comes round again.
    HWND at = list;
    // After the list, Tab visits Help, Close and then Download; the check below wraps back to the
    // list.
    for (const char* next : {"Help", "Close", "Download"}) {
        at = GetNextDlgTabItem(window, at, FALSE);
        EXPECT_EQ(at, Child(*surface, "Button", next)) << next;
    }
    EXPECT_EQ(GetNextDlgTabItem(window, at, FALSE), list);

    // Texts and list items change through the surface.
    surface->SetText(UpgradeWindow::kStatus, "Select the upgrades to download.");
    EXPECT_NE(Child(*surface, "Static", "Select the upgrades to download."), nullptr);
    surface->AddItem(UpgradeWindow::kList, "Zeta 2.0");
    surface->AddItem(UpgradeWindow::kList, "Alpha 1.0");
    ASSERT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 2);
    char item[32] = {};
    SendMessageA(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(item));
    EXPECT_STREQ(item, "Zeta 2.0");  // unsorted
    // With 22 items in all the list gets taller than its box, so it gains a vertical scroll bar.
    for (int i = 0; i < 20; ++i) surface->AddItem(UpgradeWindow::kList, "Upgrade");
    EXPECT_TRUE(GetWindowLongPtrA(list, GWL_STYLE) & WS_VSCROLL) << "a longer list scrolls";
    surface->ClearItems(UpgradeWindow::kList);
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 0);
    surface->SetCaption("Quillmark Web Upgrade");
    GetWindowTextA(window, caption, sizeof caption);
    EXPECT_STREQ(caption, "Quillmark Web Upgrade");
}

// Every row of both windows is drawn where the table puts it, in its font; the lines
// are painted in their colours where no control covers them, and the picture is the
// product's blue tile.
TEST_F(FormSurfaceWin32Test, EveryRowIsDrawnWhereTheTablePutsIt) {
    for (const FormDescription& form : {DownloadWindow::Description(), UpgradeWindow::Description()}) {
        SCOPED_TRACE(form.name);
        RecordedEvents events;
        auto surface = FormSurface::Create(form, events);
        surface->Show();
        // Lets the first paint and show messages run before anything is measured.
        RunFor(100ms);
        HWND window = Handle(*surface);
        // Forces any waiting paint, so the pixels read below are current.
        UpdateWindow(window);
        HDC screen = GetDC(window);
        for (const ControlDescription& row : form.controls) {
            SCOPED_TRACE(row.name);
            const Rect expected = PixelRect(row);
            // A line has no control of its own, so it is checked by its pixels instead.
            if (row.kind == ControlKind::kLine) {
                int x = expected.left;
                while (x < expected.left + expected.width && Covered(form, x, expected.top)) ++x;
                ASSERT_LT(x, Twips(form.clientWidth)) << "the line shows somewhere";
                EXPECT_EQ(GetPixel(screen, x, expected.top), RGB(row.colour.red, row.colour.green, row.colour.blue));
                // The pixel just above is not in the line's colour, which shows that the line
                // begins at the row the table gives.
                EXPECT_NE(GetPixel(screen, x, expected.top - 1), RGB(row.colour.red, row.colour.green, row.colour.blue));
                continue;
            }
            HWND control = ControlOfRow(*surface, row);
            ASSERT_NE(control, nullptr);
            const RECT place = ClientPlace(control);
            EXPECT_EQ(place.left, expected.left);
            EXPECT_EQ(place.top, expected.top);
            EXPECT_EQ(place.right - place.left, expected.width);
            EXPECT_EQ(place.bottom - place.top, expected.height);
            if (row.kind == ControlKind::kPicture) {
                // The sample is taken at 15 % across and 45 % down a square centred in the
                // picture. For a 64 by 48 picture the side is 48, x = left + 8 + 7 and y = top + 0
                // + 21.
                const int side = std::min(expected.width, expected.height);
                const COLORREF tile = GetPixel(screen, expected.left + (expected.width - side) / 2 + side * 15 / 100,
                                               expected.top + (expected.height - side) / 2 + side * 45 / 100);
                EXPECT_GT(GetBValue(tile), GetRValue(tile) + 40) << std::hex << tile;
                continue;
            }
            // The font the surface gave the control, not the one the class gives by default.
            HFONT font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
            LOGFONTA asked{};
            GetObjectA(font, sizeof asked, &asked);
            EXPECT_EQ(asked.lfWeight >= FW_BOLD, row.font.bold);
            HDC context = GetDC(control);
            HGDIOBJ before = SelectObject(context, font);
            char face[LF_FACESIZE] = {};
            GetTextFaceA(context, sizeof face, face);
            TEXTMETRICA metrics{};
            GetTextMetricsA(context, &metrics);
            // A bold face is drawn wider than the plain one of its size.
            SIZE drawn{}, plain{};
            GetTextExtentPoint32A(context, "Quillmark Download", 18, &drawn);
            LOGFONTA plainFace = asked;
            plainFace.lfWeight = FW_NORMAL;
            HFONT plainFont = CreateFontIndirectA(&plainFace);
            SelectObject(context, plainFont);
            GetTextExtentPoint32A(context, "Quillmark Download", 18, &plain);
            // Selecting the original back returns plainFont, which is deleted; the control's own
            // font is left alone.
            DeleteObject(SelectObject(context, before));
            EXPECT_EQ(drawn.cx > plain.cx, row.font.bold) << drawn.cx << " against " << plain.cx;
            ReleaseDC(control, context);
            EXPECT_STREQ(face, "Tahoma");
            EXPECT_EQ(metrics.tmWeight >= FW_BOLD, row.font.bold) << metrics.tmWeight;
            // The character height (cell height less internal leading) is the point size at the
            // screen's DPI. Multiplying by 4 keeps quarter points whole: 8.25 points at 96 DPI
            // gives MulDiv(33, 96, 288) = 11.
            EXPECT_EQ(metrics.tmHeight - metrics.tmInternalLeading,
                      MulDiv(static_cast<int>(row.font.points * 4), GetDeviceCaps(screen, LOGPIXELSY), 72 * 4));
        }
        ReleaseDC(window, screen);
    }
}

TEST_F(FormSurfaceWin32Test, HiddenRowsAreNotDrawnAndDisabledButtonsGiveUpTheFocus) {
    RecordedEvents events;
    const FormDescription form = UpgradeWindow::Description();
    auto surface = FormSurface::Create(form, events);
    surface->Show();
    HWND window = Handle(*surface);
    HWND help = Child(*surface, "Button", "Help");
    // The form must be active before the focus is moved within it below.
    ASSERT_TRUE(RunUntil([&] { return GetActiveWindow() == window; }));

    // A ControlId is the row's index in form.controls.
    const ControlId line = 7;  // Line1_2, under the title
    const Rect place = PixelRect(form.controls[line]);
    const COLORREF colour = RGB(form.controls[line].colour.red, form.controls[line].colour.green,
                                form.controls[line].colour.blue);
    // Paints the form and then reads one pixel, 2 pixels in along the line's top row.
    auto lineColour = [&] {
        UpdateWindow(window);
        HDC screen = GetDC(window);
        const COLORREF at = GetPixel(screen, place.left + 2, place.top);
        ReleaseDC(window, screen);
        return at;
    };
    EXPECT_EQ(lineColour(), colour);
    // Hiding a line leaves that spot unpainted in its colour; showing it paints it again.
    surface->SetVisible(line, false);
    EXPECT_NE(lineColour(), colour);
    surface->SetVisible(line, true);
    EXPECT_EQ(lineColour(), colour);

    surface->SetVisible(UpgradeWindow::kHelp, false);
    EXPECT_FALSE(IsWindowVisible(help));
    surface->SetVisible(UpgradeWindow::kHelp, true);
    EXPECT_TRUE(IsWindowVisible(help));

    // The focus leaves a button that is disabled, so the keyboard keeps working.
    surface->SetFocus(UpgradeWindow::kHelp);
    ASSERT_EQ(GetFocus(), help);
    surface->SetEnabled(UpgradeWindow::kHelp, false);
    EXPECT_FALSE(IsWindowEnabled(help));
    // Disabling the focused button moves the focus elsewhere in the form, so Tab and Enter still
    // reach a control.
    EXPECT_NE(GetFocus(), help);
    EXPECT_TRUE(GetFocus() == window || IsChild(window, GetFocus()));
}

TEST_F(FormSurfaceWin32Test, EnterPressesTheFocusedButtonElseTheMainOneAndTabMovesTheFocus) {
    RecordedEvents events;
    auto surface = FormSurface::Create(UpgradeWindow::Description(), events);
    surface->Centre();
    surface->Show();
    HWND download = Child(*surface, "Button", "Download");
    HWND close = Child(*surface, "Button", "Close");
    HWND list = Child(*surface, "ListBox");
    // Once the form is shown, the main button has the focus.
    ASSERT_TRUE(RunUntil([&] { return GetFocus() == download; })) << "the main button has the first focus";

    PressKey(*surface, VK_RETURN);
    EXPECT_EQ(events.clicks, std::vector<ControlId>{UpgradeWindow::kDownload});

    surface->SetFocus(UpgradeWindow::kClose);
    ASSERT_EQ(GetFocus(), close);
    RunFor(20ms);
    EXPECT_EQ(GetWindowLongPtrA(close, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON) << "the focused button is drawn as the default";
    PressKey(*surface, VK_RETURN);
    EXPECT_EQ(events.clicks.back(), UpgradeWindow::kClose);

    surface->SetFocus(UpgradeWindow::kList);
    RunFor(20ms);
    EXPECT_EQ(GetWindowLongPtrA(download, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    PressKey(*surface, VK_RETURN);
    EXPECT_EQ(events.clicks.back(), UpgradeWindow::kDownload) << "on the list Enter presses the main button";

    // A disabled main button is not pressed.
    const std::size_t before = events.clicks.size();
    // With the main button disabled, Enter on the list must give no Clicked report.
    surface->SetEnabled(UpgradeWindow::kDownload, false);
    surface->SetFocus(UpgradeWindow::kList);
    PressKey(*surface, VK_RETURN);
    EXPECT_EQ(events.clicks.size(), before);
    surface->SetEnabled(UpgradeWindow::kDownload, true);
    // Enabling the main button again while the list has the focus moves the focus to it.
    EXPECT_EQ(GetFocus(), download) << "the main button takes the focus again once it can be pressed";

    // Download is last in the tab order, so Tab wraps round to the list.
    PressKey(*surface, VK_TAB);
    EXPECT_EQ(GetFocus(), list) << "Tab comes round from the last button to the list";
    PressKey(*surface, VK_TAB);
    EXPECT_EQ(GetFocus(), Child(*surface, "Button", "Help"));
    surface->SetEnabled(UpgradeWindow::kDownload, true);
    EXPECT_EQ(GetFocus(), Child(*surface, "Button", "Help")) << "an enabled button stays as it was";

    // Shift+Tab goes back (the key state is the thread's, as the keyboard would set it).
    BYTE keys[256] = {};
    // SetKeyboardState sets this thread's key state, which the pump reads while it handles the
    // posted Tab. Shift is cleared afterwards so that later keys are not shifted.
    GetKeyboardState(keys);
    keys[VK_SHIFT] = 0x80;
    SetKeyboardState(keys);
    PressKey(*surface, VK_TAB);
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    EXPECT_EQ(GetFocus(), list);

    // A click reports the button.
    SendMessageA(close, BM_CLICK, 0, 0);
    RunFor(20ms);
    EXPECT_EQ(events.clicks.back(), UpgradeWindow::kClose);
}

TEST_F(FormSurfaceWin32Test, EscapeIsReportedAndClosesNothing) {
    RecordedEvents events;
    auto surface = FormSurface::Create(UpgradeWindow::Description(), events);
    surface->Show();
    // Lets the form become active and take its first focus, so the key reaches it.
    RunFor(50ms);
    PressKey(*surface, VK_ESCAPE);
    EXPECT_EQ(events.escapes, 1);
    EXPECT_EQ(events.closeRequests, 0);
    EXPECT_TRUE(surface->IsVisible());
    EXPECT_TRUE(events.clicks.empty());
}

TEST_F(FormSurfaceWin32Test, TheCloseBoxAsksWhetherToCloseAndANoKeepsTheWindow) {
    RecordedEvents events;
    events.allowClose = false;
    auto surface = FormSurface::Create(DownloadWindow::Description(), events);
    surface->Show();
    HWND window = Handle(*surface);
    // The same command the close box and Alt+F4 send, posted so that it arrives through the loop.
    PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);  // the close box, Alt+F4
    ASSERT_TRUE(RunUntil([&] { return events.closeRequests == 1; }));
    // More pumping shows that a refused close is not carried out later either.
    RunFor(30ms);
    EXPECT_TRUE(surface->IsVisible());
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(events.closed, 0);

    events.allowClose = true;
    bool hiddenWhenClosed = false;
    // Records whether the window was already hidden by the time Closed was reported.
    events.onClosed = [&] { hiddenWhenClosed = !IsWindowVisible(window); };
    surface->CloseWindow();
    EXPECT_EQ(events.closeRequests, 1) << "CloseWindow asks from the loop, not from inside the call";
    ASSERT_TRUE(RunUntil([&] { return events.closed == 1; }));
    // The request is asked once the loop runs, which makes two in all, and then the window closes.
    EXPECT_EQ(events.closeRequests, 2);
    EXPECT_TRUE(hiddenWhenClosed);
    EXPECT_FALSE(surface->IsVisible());
}

TEST_F(FormSurfaceWin32Test, TheBarTakesTheFirstAndLastValuesAtOnceAndHandsOverAHeldOneLater) {
    RecordedEvents events;
    auto surface = FormSurface::Create(DownloadWindow::Description(), events);
    surface->Show();
    HWND bar = Child(*surface, PROGRESS_CLASSA);
    ASSERT_NE(bar, nullptr);
    // The bar's range is 0 to 1000, a tenth of a percent per step: 12.5 % is shown as 125.
    PBRANGE range{};
    SendMessageA(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    EXPECT_EQ(range.iLow, 0);
    EXPECT_EQ(range.iHigh, 1000);

    surface->SetBarValue(DownloadWindow::kBar, 12.5f);
    EXPECT_EQ(BarPosition(bar), 125) << "the first value after a quiet time at once";
    surface->SetBarValue(DownloadWindow::kBar, 20.0f);
    surface->SetBarValue(DownloadWindow::kBar, 25.0f);
    // 20 and 25 arrive within the hand-over time after 12.5 was drawn, so the bar still shows 125;
    // only the later value 25 is drawn when that time ends.
    EXPECT_EQ(BarPosition(bar), 125) << "values right after a hand-over are held";
    EXPECT_TRUE(RunUntil([&] { return BarPosition(bar) == 250; }, 2s)) << "the held value arrives by itself";
    surface->SetBarValue(DownloadWindow::kBar, 100.0f);
    EXPECT_EQ(BarPosition(bar), 1000) << "the last value at once";

    // A burst of values: the drawn bar is handed a few of them, never more often than
    // every 40 ms, and the last one arrives.
    surface->SetBarValue(DownloadWindow::kBar, 0.0f);
    int calls = 0;
    int handOvers = 0;
    int drawn = BarPosition(bar);
    const auto start = std::chrono::steady_clock::now();
    float value = 0.0f;
    // Each pass of about 1 ms raises the value by 0.1 and pumps, so over 400 ms many more values
    // are set than the bar is handed.
    while (std::chrono::steady_clock::now() - start < 400ms) {
        value += 0.1f;
        surface->SetBarValue(DownloadWindow::kBar, value);
        ++calls;
        ui::DispatchWaitingMessages();
        if (BarPosition(bar) != drawn) {
            drawn = BarPosition(bar);
            ++handOvers;
        }
        std::this_thread::sleep_for(1ms);
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(handOvers, 2);
    // At most one hand-over per kHandOverMilliseconds, plus one: if the hand-over time is 40 ms,
    // 410 ms allows 10 + 1 = 11.
    EXPECT_LE(handOvers, elapsed.count() / FormSurface::kHandOverMilliseconds + 1) << calls << " values in " << elapsed.count() << " ms";
    // The last value in bar steps, rounded to the nearest: a value near 37.3 gives 373.
    const int last = static_cast<int>(value * 10.0f + 0.5f);
    EXPECT_TRUE(RunUntil([&] { return BarPosition(bar) == last; }, 2s));
}

TEST_F(FormSurfaceWin32Test, ABusyBarMovesAMarqueeAndShowsItsValueAgainAfterwards) {
    RecordedEvents events;
    auto surface = FormSurface::Create(DownloadWindow::Description(), events);
    surface->Show();
    HWND bar = Child(*surface, PROGRESS_CLASSA);
    surface->SetBarValue(DownloadWindow::kBar, 100.0f);
    // Busy mode turns on the marquee style; turning it off must show the stored value again, 1000
    // for 100 %.
    surface->SetBarBusy(DownloadWindow::kBar, true);
    EXPECT_TRUE(GetWindowLongPtrA(bar, GWL_STYLE) & PBS_MARQUEE);
    RunFor(100ms);
    surface->SetBarBusy(DownloadWindow::kBar, false);
    EXPECT_FALSE(GetWindowLongPtrA(bar, GWL_STYLE) & PBS_MARQUEE);
    EXPECT_EQ(BarPosition(bar), 1000);
}

TEST_F(FormSurfaceWin32Test, AModalRunDisablesTheOwnerAndTimersFireInsideIt) {
    RecordedEvents ownerEvents;
    auto owner = FormSurface::Create(UpgradeWindow::Description(), ownerEvents);
    owner->Show();
    RecordedEvents events;
    // The third argument makes owner the modal window's owner, as the next check shows.
    auto modal = FormSurface::Create(DownloadWindow::Description(), events, owner.get());
    EXPECT_EQ(GetWindow(Handle(*modal), GW_OWNER), Handle(*owner));
    bool ownerEnabledInside = true;
    // On the third firing of timer 7 the hook records whether the owner is enabled, stops the
    // timer and closes the window, which ends the modal run.
    events.onTimer = [&](int timer) {
        if (timer != 7 || events.timers.size() < 3) return;
        ownerEnabledInside = IsWindowEnabled(Handle(*owner)) != FALSE;
        modal->StopTimer(7);
        modal->CloseWindow();
    };
    modal->Centre();
    modal->StartTimer(7, 20);
    // Blocks until the window closes, pumping messages meanwhile, so the timer fires inside this
    // call.
    modal->ShowModal();
    EXPECT_EQ(events.timers, (std::vector<int>{7, 7, 7})) << "the timer ran again after its interval";
    EXPECT_FALSE(ownerEnabledInside);
    EXPECT_EQ(events.closed, 1);
    EXPECT_FALSE(modal->IsVisible());
    EXPECT_TRUE(IsWindowEnabled(Handle(*owner)));
    EXPECT_EQ(GetActiveWindow(), Handle(*owner)) << "the owner is active again";

    // A window released by its logic when it closes, while its modal run is still on
    // the stack: the run ends without touching it, and the owner is enabled.
    RecordedEvents releasing;
    // A second modal window whose Closed report destroys the surface while its own ShowModal is
    // still running.
    auto released = FormSurface::Create(DownloadWindow::Description(), releasing, owner.get());
    releasing.onTimer = [&](int) { released->CloseWindow(); };
    releasing.onClosed = [&] { released.reset(); };
    released->StartTimer(1, 20);
    // ShowModal is called through a raw copy, because released is reset inside the call.
    FormSurface* run = released.get();
    run->ShowModal();
    EXPECT_EQ(released, nullptr);
    EXPECT_TRUE(IsWindowEnabled(Handle(*owner)));

    // The modal window was centred on its owner.
    RECT ownerPlace{}, modalPlace{};
    GetWindowRect(Handle(*owner), &ownerPlace);
    GetWindowRect(Handle(*modal), &modalPlace);
    EXPECT_NEAR((modalPlace.left + modalPlace.right) / 2, (ownerPlace.left + ownerPlace.right) / 2, 1);
    EXPECT_NEAR((modalPlace.top + modalPlace.bottom) / 2, (ownerPlace.top + ownerPlace.bottom) / 2, 1);
}

TEST_F(FormSurfaceWin32Test, TextFitsCountsTheLabelsLinesInItsFont) {
    RecordedEvents events;
    auto surface = FormSurface::Create(DownloadWindow::Description(), events);
    const std::string shortText = "Downloading Quillmark.";
    const std::string longText =
        "Downloading the Quillmark upgrade files from the vendor's site; this can take a few minutes "
        "on a slow connection, so please keep the window open.";
    // A single word with no break point cannot be wrapped, so no number of lines makes it fit.
    const std::string longWord(200, 'W');
    EXPECT_TRUE(surface->TextFits(DownloadWindow::kStatus, shortText, 1));
    EXPECT_FALSE(surface->TextFits(DownloadWindow::kStatus, longText, 1));
    EXPECT_TRUE(surface->TextFits(DownloadWindow::kStatus, longText, 5));
    EXPECT_FALSE(surface->TextFits(DownloadWindow::kStatus, longWord, 5)) << "a word wider than the label";
    // The title's bold face is wider than the plain one.
    const std::string title = "Quillmark Download Quillmark Download";
    // Fits on one line of the status label, yet with one more word does not fit the title's one
    // line, whose bold face is wider.
    EXPECT_TRUE(surface->TextFits(DownloadWindow::kStatus, title, 1));
    EXPECT_FALSE(surface->TextFits(DownloadWindow::kTitle, title + " Quillmark", 1));
}

TEST_F(FormSurfaceWin32Test, RunStartsFromTheLoopAndEndsWhenTheLastWindowCloses) {
    RecordedEvents events;
    std::unique_ptr<FormSurface> surface;
    bool firstRan = false;
    // Closing the only window from the timer ends Run's loop.
    events.onTimer = [&](int) { surface->CloseWindow(); };
    // Run calls the given function from inside its loop and returns once the last window has
    // closed.
    const int code = toolkit_->Run([&] {
        firstRan = true;
        surface = FormSurface::Create(DownloadWindow::Description(), events);
        surface->Show();
        surface->StartTimer(1, 30);
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(firstRan);
    EXPECT_EQ(events.closed, 1);

    // The logic may release a window from its Closed report.
    events.onClosed = [&] { surface.reset(); };
    EXPECT_EQ(toolkit_->Run([&] {
        surface = FormSurface::Create(DownloadWindow::Description(), events);
        surface->Show();
        surface->StartTimer(1, 30);
    }), 0);
    EXPECT_EQ(surface, nullptr);
    // Cleared so that the hook does not reach the surface again in the last Run.
    events.onClosed = nullptr;

    bool ran = false;
    EXPECT_EQ(toolkit_->Run([&] { ran = true; }), 0) << "no window: the loop ends at once";
    EXPECT_TRUE(ran);
}

TEST_F(FormSurfaceWin32Test, TheHourglassAndMessageBoxesGoThroughTheSystem) {
    ui::UserInterface& userInterface = toolkit_->UI();
    {
        // The hourglass is set for the scope's lifetime; at the end of the block the default
        // pointer is back.
        ui::PointerScope wait(userInterface, ui::kHourglassPointer);
        EXPECT_EQ(userInterface.MousePointer(), ui::kHourglassPointer);
        EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_WAIT));
    }
    EXPECT_EQ(userInterface.MousePointer(), ui::kDefaultPointer);
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW));

    // The box is answered by Enter on its default (second) button, from a timer of the
    // box's own loop.
    SetTimer(nullptr, 0, 200, [](HWND, UINT, UINT_PTR timer, DWORD) {
        KillTimer(nullptr, timer);
        HWND box = FindWindowA("#32770", "Relaydesk test");
        if (box != nullptr) PostMessageA(GetFocus(), WM_KEYDOWN, VK_RETURN, 1);
    });
    // The flags are added together; with the second button as the default, Enter answers No.
    EXPECT_EQ(userInterface.MessageBox("Cancel the download?", ui::kYesNo + ui::kQuestion + ui::kDefaultButton2,
                            "Relaydesk test"),
              ui::kNo);
}

}  // namespace
}  // namespace relaydesk::forms
