// A described window on user32 and comctl32: a top-level window of its own class with
// one system control a row of the table (static texts, push buttons, list boxes,
// progress bars); the lines and the product's picture are painted by the window. The
// keyboard is the dialog manager's: the program's message pump hands the window's
// messages to IsDialogMessage, which asks this window for its default button.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/forms/FormSurface.h"
#include "platform/forms/Win32Shared.h"
#include "platform/ui/MessagePump.h"

namespace relaydesk::forms {
namespace {

// The class is registered under this name once per process by RegisterClassOnce.
constexpr const char* kWindowClass = "RelaydeskForm";
// Control ids: the table's row plus this, clear of IDOK and IDCANCEL, which the dialog
// manager sends for Enter (without a default button) and Escape.
constexpr int kFirstControlId = 100;
// Timer ids: the logic's timer plus one; the bars' hand-over timers above these.
constexpr UINT_PTR kFirstLogicTimer = 1;
// Window timer ids: logic timer n is n + 1, and bar b's hand-over timer is 0x10000 + b (bar 3
// gives 0x10003). WM_TIMER splits the two ranges at this value, so logic timer numbers stay below
// 0xFFFF.
constexpr UINT_PTR kFirstHandOverTimer = 0x10000;
// The drawn bar's range: tenths of a percent.
constexpr int kBarSteps = 1000;
// The marquee block's step interval, passed to PBM_SETMARQUEE.
constexpr int kMarqueeMilliseconds = 30;

// The number of surfaces shown and not yet closed. Show raises it once per surface; close and the
// destructor lower it. win32::OpenWindows reads it.
int open_windows = 0;

// Clamped to 0–100, then rounded to tenths: 37.46 gives 375, -5 gives 0, and 120 gives 1000.
int BarStepsOf(float value) {
    return static_cast<int>(std::lround(std::clamp(value, 0.0f, 100.0f) * (kBarSteps / 100.0f)));
}

LRESULT CALLBACK FormProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

void RegisterClassOnce() {
    // A failed registration is remembered too, so every later call throws.
    static const bool registered = [] {
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &FormProcedure;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
        // COLOR_BTNFACE + 1 is the system colour convention for a class brush; WM_ERASEBKGND fills
        // the window's background with it.
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = kWindowClass;
        return RegisterClassExA(&windowClass) != 0;
    }();
    if (!registered) throw std::runtime_error("the window class could not be registered");
}

// The product's picture (a 32-bit resource, its alpha premultiplied) reduced to a
// square as large as fits in the middle of `width` x `height`: each pixel is the mean
// of the resource's pixels whose centres fall in it, which keeps the alpha
// premultiplied (the system's halftone stretch does not promise that for alpha).
HBITMAP ScaledPicture(int width, int height) {
    // LR_CREATEDIBSECTION gives a DIB section, whose pixel bits can be read directly. A missing
    // resource yields no picture.
    HBITMAP original = static_cast<HBITMAP>(LoadImageA(GetModuleHandleA(nullptr),
                                                       MAKEINTRESOURCEA(win32::kProductPictureResource),
                                                       IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (original == nullptr) return nullptr;
    DIBSECTION source{};
    // Only a 32-bit DIB with readable bits is scaled; otherwise no bitmap is made, and drawPicture
    // paints just the background.
    const bool usable = GetObjectA(original, sizeof source, &source) == sizeof source &&
                        source.dsBm.bmBitsPixel == 32 && source.dsBm.bmBits != nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP scaled = usable ? CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (scaled != nullptr) {
        const int sourceWidth = source.dsBm.bmWidth;
        const int sourceHeight = source.dsBm.bmHeight;  // rows bottom-up
        const auto* from = static_cast<const std::uint8_t*>(source.dsBm.bmBits);
        auto* to = static_cast<std::uint8_t*>(bits);
        // The margins beside the square stay all zero, which is transparent in premultiplied
        // alpha.
        std::fill(to, to + static_cast<std::size_t>(width) * height * 4, 0);
        const int side = std::min(width, height);
        const int left = (width - side) / 2;
        const int top = (height - side) / 2;
        for (int y = 0; y < side; ++y) {
            // Each target row averages source rows y0 to y1 - 1, and the max keeps at least one
            // row. A 64-row source into side 32 at y 5 gives rows 10–11; into side 128 at y 5, it
            // gives row 2 alone.
            const int y0 = y * sourceHeight / side;
            const int y1 = std::max(y0 + 1, (y + 1) * sourceHeight / side);
            for (int x = 0; x < side; ++x) {
                const int x0 = x * sourceWidth / side;
                const int x1 = std::max(x0 + 1, (x + 1) * sourceWidth / side);
                unsigned sum[4] = {};
                for (int sy = y0; sy < y1; ++sy) {
                    // Source rows are stored bottom-up, so row sy of the picture sits at
                    // sourceHeight - 1 - sy, with bmWidthBytes a row.
                    const std::uint8_t* row = from + static_cast<std::size_t>(sourceHeight - 1 - sy) * source.dsBm.bmWidthBytes;
                    for (int sx = x0; sx < x1; ++sx) {
                        for (int channel = 0; channel < 4; ++channel) sum[channel] += row[sx * 4 + channel];
                    }
                }
                // At least one by the max above, so the division is never by zero.
                const unsigned count = static_cast<unsigned>((y1 - y0) * (x1 - x0));
                // The target is top-down, so row top + y is simply counted from the start, offset
                // left to centre the square.
                std::uint8_t* pixel = to + (static_cast<std::size_t>(top + y) * width + left + x) * 4;
                for (int channel = 0; channel < 4; ++channel) pixel[channel] = static_cast<std::uint8_t>(sum[channel] / count);
            }
        }
    }
    // The loaded resource is freed whether or not a scaled copy was made; the caller owns the
    // returned bitmap.
    DeleteObject(original);
    return scaled;
}

class Win32Surface final : public FormSurface {
public:
    // The description is copied because Move, SetVisible and DM_SETDEFID change it. `this` goes in
    // as the creation parameter, for FormProcedure to store.
    Win32Surface(const FormDescription& form, FormEvents& events, FormSurface* owner)
        : form_(form), events_(events), controls_(form.controls.size()) {
        RegisterClassOnce();
        // A caption and system menu, with no sizing border or minimise and maximise boxes.
        // WS_CLIPCHILDREN keeps the window's own painting off its controls. WS_EX_CONTROLPARENT
        // makes the dialog manager's navigation look into its children.
        constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
        constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
        RECT frame{0, 0, Twips(form.clientWidth), Twips(form.clientHeight)};
        // The client size is grown to the outer size the frame and caption need, since
        // CreateWindowEx takes the outer size.
        AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
        HWND ownerWindow = owner != nullptr ? reinterpret_cast<HWND>(owner->NativeHandle()) : nullptr;
        // CreateWindowExA sends its first messages before window_ is set; FormProcedure sends
        // those the default way.
        window_ = CreateWindowExA(kExStyle, kWindowClass, form.caption.c_str(), kStyle, CW_USEDEFAULT,
                                  CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top, ownerWindow,
                                  nullptr, GetModuleHandleA(nullptr), this);
        if (window_ == nullptr) throw std::runtime_error("the window could not be made");
        // Controls are made in the order Tab visits them, the others after.
        std::vector<ControlId> order = TabOrder(form);
        // Each id is added once: the tab stops first in TabOrder's order, then every other row in
        // table order.
        for (ControlId id = 0; id < static_cast<ControlId>(form.controls.size()); ++id) {
            if (std::find(order.begin(), order.end(), id) == order.end()) order.push_back(id);
        }
        for (ControlId id : order) makeControl(id);
        // Only remembered here; the focus is given on Show or on activation.
        focus_ = firstFocus();
    }

    ~Win32Surface() override {
        *alive_ = false;
        for (Control& control : controls_) DeleteObject(control.scaledPicture);
        // An owner still disabled by a modal run gets its input back.
        if (modalOwner_ != nullptr) EnableWindow(modalOwner_, TRUE);
        if (open_) --open_windows;
        // Clearing the pointer first sends the messages DestroyWindow produces the default way,
        // not to this half-destroyed object.
        SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
        // The fonts go after the window, since its controls were given them by WM_SETFONT.
        for (auto& [key, font] : fonts_) DeleteObject(font);
    }

    void SetCaption(const std::string& caption) override { SetWindowTextA(window_, caption.c_str()); }

    void SetText(ControlId control, const std::string& text) override {
        // A line has no window, so its text is not set.
        if (HWND handle = handleOf(control)) SetWindowTextA(handle, text.c_str());
    }

    void SetEnabled(ControlId control, bool enabled) override {
        HWND handle = handleOf(control);
        if (handle == nullptr) return;
        const bool wasEnabled = IsWindowEnabled(handle) != FALSE;
        // A disabled control cannot keep taking keys, so the focus moves on to the next tab stop
        // before the control is disabled.
        if (!enabled && GetFocus() == handle) moveFocusOn(handle);
        EnableWindow(handle, enabled ? TRUE : FALSE);
        // The window's main button takes the focus again once it can be pressed.
        if (enabled && !wasEnabled && control == form_.defaultButton) SetFocus(control);
    }

    void SetVisible(ControlId control, bool visible) override {
        // The description is updated first, so paintLines and firstFocus see the change. SW_SHOWNA
        // shows a control without activating it.
        form_.controls[control].visible = visible;
        if (HWND handle = handleOf(control)) {
            if (!visible && GetFocus() == handle) moveFocusOn(handle);
            ShowWindow(handle, visible ? SW_SHOWNA : SW_HIDE);
        } else {
            // A line has no window: its area is invalidated, and paintLines draws or leaves it
            // according to the new flag.
            const RECT area = rectOf(control);
            InvalidateRect(window_, &area, TRUE);
        }
    }

    void Move(ControlId control, int left, int top, int width, int height) override {
        // The stored row takes the new twips, so rectOf and PixelRect give the new place from here
        // on. A line is redrawn by invalidating both its old and its new area.
        ControlDescription& row = form_.controls[control];
        const RECT before = rectOf(control);
        row.left = left;
        row.top = top;
        row.width = width;
        row.height = height;
        if (HWND handle = handleOf(control)) {
            const Rect place = PixelRect(row);
            MoveWindow(handle, place.left, place.top, place.width, place.height, TRUE);
        } else {
            const RECT after = rectOf(control);
            InvalidateRect(window_, &before, TRUE);
            InvalidateRect(window_, &after, TRUE);
        }
    }

    void SetFocus(ControlId control) override {
        HWND handle = handleOf(control);
        if (handle == nullptr) return;
        focus_ = handle;
        // Calling SetFocus while the window is inactive would activate it. Instead focus_ is
        // applied at the next WM_ACTIVATE.
        if (GetActiveWindow() == window_) ::SetFocus(handle);
    }

    void Repaint(ControlId control) override {
        if (HWND handle = handleOf(control)) {
            // RDW_UPDATENOW paints before returning, not at the next WM_PAINT from the queue.
            RedrawWindow(handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        } else {
            const RECT area = rectOf(control);
            RedrawWindow(window_, &area, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        }
    }

    bool TextFits(ControlId label, const std::string& text, int lines) override {
        const Rect place = PixelRect(form_.controls[label]);
        HDC context = GetDC(window_);
        HGDIOBJ before = SelectObject(context, fontOf(form_.controls[label].font));
        TEXTMETRICA metrics{};
        GetTextMetricsA(context, &metrics);
        RECT needed{0, 0, place.width, 0};
        DrawTextA(context, text.c_str(), static_cast<int>(text.size()), &needed,
                  DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_LEFT | DT_TOP);
        SelectObject(context, before);
        ReleaseDC(window_, context);
        // A word longer than the line stays whole and runs past the label's edge.
        return needed.bottom <= lines * metrics.tmHeight && needed.right <= place.width;
    }

    void AddItem(ControlId list, const std::string& item) override {
        // The first call gives the UTF-16 length, the second fills the buffer of that size. An
        // empty item adds an empty row.
        const int length = MultiByteToWideChar(CP_UTF8, 0, item.data(), static_cast<int>(item.size()), nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(length), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, item.data(), static_cast<int>(item.size()), wide.data(), length);
        // The list has no LBS_SORT, so each item goes to the end.
        SendMessageW(handleOf(list), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    }

    void ClearItems(ControlId list) override { SendMessageA(handleOf(list), LB_RESETCONTENT, 0, 0); }

    // Every value is stored. A value whose steps are already drawn, with no timer pending, ends
    // here. Past the 40 ms since the last hand-over, or at 0 or 1000 steps, the value is handed
    // over at once and any pending timer is killed. Otherwise one timer is set for the time left.
    // Example: 15 ms after a hand-over, 50.0 sets a 25 ms timer; 50.3 coming 5 ms later only
    // updates value, and the timer then draws 503.
    void SetBarValue(ControlId bar, float value) override {
        Control& state = controls_[bar];
        state.value = value;
        const int steps = BarStepsOf(value);
        const UINT_PTR timer = kFirstHandOverTimer + bar;
        if (steps == state.drawnSteps && !state.handOverPending) return;
        const auto since = std::chrono::steady_clock::now() - state.lastHandOver;
        const auto interval = std::chrono::milliseconds(kHandOverMilliseconds);
        // The first and the last step are handed over at once: nothing follows them soon.
        if (since >= interval || steps == 0 || steps == kBarSteps) {
            if (state.handOverPending) KillTimer(window_, timer);
            handOver(bar);
        } else if (!state.handOverPending) {
            // What is left of the 40 ms, at least 1 ms.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(interval - since).count();
            SetTimer(window_, timer, static_cast<UINT>(std::max<long long>(1, left)), nullptr);
            state.handOverPending = true;
        }
    }

    void SetBarBusy(ControlId bar, bool busy) override {
        HWND handle = handleOf(bar);
        const LONG_PTR style = GetWindowLongPtrA(handle, GWL_STYLE);
        // A bar already in the asked state is left alone.
        if (((style & PBS_MARQUEE) != 0) == busy) return;
        if (busy) {
            SetWindowLongPtrA(handle, GWL_STYLE, style | PBS_MARQUEE);
            SendMessageA(handle, PBM_SETMARQUEE, TRUE, kMarqueeMilliseconds);
        } else {
            SendMessageA(handle, PBM_SETMARQUEE, FALSE, 0);
            SetWindowLongPtrA(handle, GWL_STYLE, style & ~static_cast<LONG_PTR>(PBS_MARQUEE));
            // -1 makes handOver send the stored value even if it equals the last steps drawn
            // before the marquee.
            controls_[bar].drawnSteps = -1;
            handOver(bar);
        }
        // SWP_FRAMECHANGED makes the control take up its changed style.
        SetWindowPos(handle, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
        InvalidateRect(handle, nullptr, TRUE);
    }

    void StartTimer(int timer, int intervalMilliseconds) override {
        // An interval below 1 ms becomes 1. SetTimer on an id already running replaces it, which
        // restarts it.
        SetTimer(window_, kFirstLogicTimer + timer, static_cast<UINT>(std::max(1, intervalMilliseconds)), nullptr);
    }

    void StopTimer(int timer) override { KillTimer(window_, kFirstLogicTimer + timer); }

    void Centre() override {
        RECT area{};
        HWND owner = GetWindow(window_, GW_OWNER);
        // The area is the owner's whole window rectangle, else the desktop's work area. With a
        // work area 1920 wide from x 0 and a window 406 wide, the left edge goes to 757.
        if (owner == nullptr || !GetWindowRect(owner, &area)) SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
        RECT own{};
        GetWindowRect(window_, &own);
        const int width = own.right - own.left;
        const int height = own.bottom - own.top;
        SetWindowPos(window_, nullptr, area.left + (area.right - area.left - width) / 2,
                     area.top + (area.bottom - area.top - height) / 2, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    void Show() override {
        // open_ keeps a second Show from counting the window twice.
        if (!open_) {
            open_ = true;
            ++open_windows;
        }
        ShowWindow(window_, SW_SHOW);
        SetForegroundWindow(window_);
        // Focus is given only if the window really became the active one; otherwise WM_ACTIVATE
        // gives it later.
        if (focus_ != nullptr && GetActiveWindow() == window_) ::SetFocus(focus_);
    }

    void ShowModal() override {
        HWND owner = GetWindow(window_, GW_OWNER);
        // An owner already disabled, for instance by an outer modal run, is neither claimed nor
        // enabled again by this run.
        if (owner != nullptr && IsWindowEnabled(owner)) {
            modalOwner_ = owner;
            EnableWindow(owner, FALSE);
        }
        Show();
        // The copy of the flag stays valid if Closed releases this surface during the loop.
        const std::shared_ptr<bool> alive = alive_;
        int exitCode = 0;
        // The loop ends once close() clears open_, once the surface is destroyed, or once the
        // program quits.
        while (*alive && open_) {
            if (!ui::WaitAndDispatchMessage(exitCode)) break;  // the program quits
        }
        if (*alive) releaseOwner();
    }

    // Posting makes CloseRequested run later, from the event loop, not inside this call.
    void CloseWindow() override { PostMessageA(window_, WM_CLOSE, 0, 0); }

    bool IsVisible() const override { return IsWindowVisible(window_) != FALSE; }

    std::intptr_t NativeHandle() const override { return reinterpret_cast<std::intptr_t>(window_); }

    // Public so that FormProcedure can call it.
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

private:
    // One entry per table row. The handle stays null for lines; the picture and the bar fields
    // serve only their own kind.
    struct Control {
        HWND handle = nullptr;
        HBITMAP scaledPicture = nullptr;
        // A bar's value, and what it has handed to the drawn bar when.
        float value = 0;
        // -1: nothing has been handed to the drawn bar yet.
        int drawnSteps = -1;
        bool handOverPending = false;
        std::chrono::steady_clock::time_point lastHandOver{};
    };

    HWND handleOf(ControlId control) const { return controls_[control].handle; }

    RECT rectOf(ControlId control) const {
        const Rect place = PixelRect(form_.controls[control]);
        return {place.left, place.top, place.left + place.width, place.top + place.height};
    }

    HFONT fontOf(const Font& font) {
        // The key is the size in hundredths of a point, with bold: 9.75 points gives 975. Equal
        // fonts share one HFONT, owned by fonts_.
        const auto key = std::pair(std::lround(font.points * 100), font.bold);
        auto found = fonts_.find(key);
        if (found != fonts_.end()) return found->second;
        HDC screen = GetDC(nullptr);
        const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        // A negative height asks for the character height in pixels: 9.75 points at 96 dpi gives
        // -13.
        const int height = -static_cast<int>(std::lround(font.points * dpi / 72.0));
        HFONT made = CreateFontA(height, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                                 ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                 DEFAULT_PITCH | FF_SWISS, "Tahoma");
        fonts_.emplace(key, made);
        return made;
    }

    void makeControl(ControlId id) {
        const ControlDescription& row = form_.controls[id];
        const char* systemClass = nullptr;
        DWORD style = WS_CHILD | (row.visible ? WS_VISIBLE : 0);
        DWORD exStyle = 0;
        switch (row.kind) {
            case ControlKind::kLine:
                // Lines get no window, and their handle stays null.
                return;  // painted by the window, below every control
            case ControlKind::kPicture:
                systemClass = WC_STATICA;
                // SS_OWNERDRAW makes the window receive WM_DRAWITEM for it, which drawPicture
                // answers.
                style |= SS_OWNERDRAW;
                break;
            case ControlKind::kLabel:
                systemClass = WC_STATICA;
                // SS_NOPREFIX shows '&' as it is, and SS_LEFT wraps the text at words.
                style |= SS_LEFT | SS_NOPREFIX;
                break;
            case ControlKind::kButton:
                systemClass = WC_BUTTONA;
                // BS_NOTIFY brings the BN_SETFOCUS and BN_KILLFOCUS reports that markDefault
                // follows.
                style |= WS_TABSTOP | BS_NOTIFY | (id == form_.defaultButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
                break;
            case ControlKind::kListBox:
                systemClass = WC_LISTBOXA;
                // LBS_NOINTEGRALHEIGHT keeps the described height instead of rounding it to whole
                // rows.
                style |= WS_TABSTOP | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY;
                exStyle = WS_EX_CLIENTEDGE;
                break;
            case ControlKind::kProgressBar:
                systemClass = PROGRESS_CLASSA;
                break;
        }
        const Rect place = PixelRect(row);
        // The row plus 100; WM_COMMAND and drawPicture subtract it again.
        const HMENU controlId = reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + id));
        // A list shows the reply's characters as they are (UTF-8), whatever the code
        // page: its control is a Unicode window.
        HWND handle = row.kind == ControlKind::kListBox
                          ? CreateWindowExW(exStyle, WC_LISTBOXW, L"", style, place.left, place.top, place.width,
                                            place.height, window_, controlId, GetModuleHandleA(nullptr), nullptr)
                          : CreateWindowExA(exStyle, systemClass, row.text.c_str(), style, place.left, place.top,
                                            place.width, place.height, window_, controlId, GetModuleHandleA(nullptr),
                                            nullptr);
        if (handle == nullptr) throw std::runtime_error("a control could not be made: " + row.name);
        // FALSE: the control is not redrawn now, since it has not been painted yet.
        SendMessageA(handle, WM_SETFONT, reinterpret_cast<WPARAM>(fontOf(row.font)), FALSE);
        if (row.kind == ControlKind::kProgressBar) {
            // The range is in tenths of a percent. drawnSteps 0 records the position just set, so
            // a first value of 0 is not sent again.
            SendMessageA(handle, PBM_SETRANGE32, 0, kBarSteps);
            SendMessageA(handle, PBM_SETPOS, 0, 0);
            controls_[id].drawnSteps = 0;
        }
        controls_[id].handle = handle;
    }

    // The main button when it can take the focus, else the first control Tab visits.
    HWND firstFocus() const {
        // The stored visible flag counts, not the window's state, since the window itself may
        // still be hidden.
        auto canFocus = [this](ControlId id) {
            HWND handle = handleOf(id);
            return handle != nullptr && IsWindowEnabled(handle) && form_.controls[id].visible;
        };
        if (form_.defaultButton >= 0 && canFocus(form_.defaultButton)) return handleOf(form_.defaultButton);
        for (ControlId id : TabOrder(form_)) {
            if (canFocus(id)) return handleOf(id);
        }
        return nullptr;
    }

    void moveFocusOn(HWND from) {
        // The next tab stop after `from`. When there is none, or only `from` itself, the window
        // takes the focus so that keys still reach it.
        HWND next = GetNextDlgTabItem(window_, from, FALSE);
        ::SetFocus(next != nullptr && next != from ? next : window_);
    }

    // The button that Enter presses is drawn as the default: the focused button, else
    // the window's main button (as a dialog box does it).
    void markDefault(HWND focused) {
        for (ControlId id = 0; id < static_cast<ControlId>(controls_.size()); ++id) {
            if (form_.controls[id].kind != ControlKind::kButton) continue;
            const bool isDefault = focused != nullptr ? handleOf(id) == focused : id == form_.defaultButton;
            SendMessageA(handleOf(id), BM_SETSTYLE, isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
        }
    }

    // The pending flag and the time are reset even when the steps are unchanged, so the next 40 ms
    // are counted from here.
    void handOver(ControlId bar) {
        Control& state = controls_[bar];
        state.handOverPending = false;
        state.lastHandOver = std::chrono::steady_clock::now();
        const int steps = BarStepsOf(state.value);
        if (steps == state.drawnSteps) return;
        state.drawnSteps = steps;
        SendMessageA(state.handle, PBM_SETPOS, steps, 0);
    }

    // BeginPaint validates the update region. WS_CLIPCHILDREN keeps the fills off the controls, so
    // a line shows only where no control lies.
    void paintLines() {
        PAINTSTRUCT paint;
        HDC context = BeginPaint(window_, &paint);
        for (ControlId id = 0; id < static_cast<ControlId>(form_.controls.size()); ++id) {
            const ControlDescription& row = form_.controls[id];
            if (row.kind != ControlKind::kLine || !row.visible) continue;
            const RECT area = rectOf(id);
            HBRUSH brush = CreateSolidBrush(RGB(row.colour.red, row.colour.green, row.colour.blue));
            FillRect(context, &area, brush);
            DeleteObject(brush);
        }
        EndPaint(window_, &paint);
    }

    // The picture is kept scaled to its control, then blended over the window's
    // background.
    void drawPicture(const DRAWITEMSTRUCT& item) {
        // The control id back to its table row.
        const ControlId id = static_cast<ControlId>(item.CtlID) - kFirstControlId;
        const int width = item.rcItem.right - item.rcItem.left;
        const int height = item.rcItem.bottom - item.rcItem.top;
        FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
        Control& state = controls_[id];
        // The scaled copy is made on the first draw, at the control's size then, and kept until
        // the destructor.
        if (state.scaledPicture == nullptr) state.scaledPicture = ScaledPicture(width, height);
        if (state.scaledPicture == nullptr) return;
        HDC source = CreateCompatibleDC(item.hDC);
        HGDIOBJ before = SelectObject(source, state.scaledPicture);
        // AC_SRC_ALPHA blends by each pixel's premultiplied alpha, at full overall opacity.
        const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        AlphaBlend(item.hDC, item.rcItem.left, item.rcItem.top, width, height, source, 0, 0, width, height, blend);
        SelectObject(source, before);
        DeleteDC(source);
    }

    // The owner is enabled before the window hides, so activation goes back to it. Closed comes
    // last, since it may destroy this surface, and nothing touches members after it.
    void close() {
        releaseOwner();
        ShowWindow(window_, SW_HIDE);
        if (open_) {
            open_ = false;
            --open_windows;
        }
        events_.Closed();  // may release this surface
    }

    // The owner a modal run disabled is enabled again before this window goes, so the
    // system hands the activation back to it.
    void releaseOwner() {
        if (modalOwner_ == nullptr) return;
        // exchange clears the member first, so the owner is handed back only once, whether by
        // close, ShowModal or the destructor.
        HWND owner = std::exchange(modalOwner_, nullptr);
        EnableWindow(owner, TRUE);
        if (IsWindowVisible(owner)) SetActiveWindow(owner);
    }

    FormDescription form_;
    FormEvents& events_;
    HWND window_ = nullptr;
    HWND focus_ = nullptr;  // the control that has the focus while the window is active
    HWND modalOwner_ = nullptr;
    bool open_ = false;
    std::vector<Control> controls_;
    std::map<std::pair<long, bool>, HFONT> fonts_;
    // Shared, so a modal loop can outlive the surface and still read the flag.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

LRESULT Win32Surface::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            const int code = HIWORD(wParam);
            // The dialog manager sends IDCANCEL with no control handle for Escape. IDOK (Enter
            // with no default button) falls below the first control id and is ignored.
            if (id == IDCANCEL && lParam == 0) {
                events_.KeyPressed(Key::kEscape);  // Escape, from the dialog manager
                return 0;
            }
            const ControlId control = id - kFirstControlId;
            if (control < 0 || control >= static_cast<ControlId>(controls_.size()) ||
                form_.controls[control].kind != ControlKind::kButton) {
                return 0;
            }
            // A click reported by a disabled button is dropped.
            if (code == BN_CLICKED && IsWindowEnabled(handleOf(control))) {
                events_.Clicked(control);
            } else if (code == BN_SETFOCUS) {
                markDefault(handleOf(control));
            } else if (code == BN_KILLFOCUS) {
                markDefault(nullptr);
            }
            return 0;
        }
        // IsDialogMessage asks this for the button Enter presses. 0 means none; otherwise the id
        // goes in the low word with DC_HASDEFID in the high word.
        case DM_GETDEFID:
            if (form_.defaultButton < 0) return 0;
            return MAKELRESULT(kFirstControlId + form_.defaultButton, DC_HASDEFID);
        // Changes the stored main button only for an id in the table, then redraws the default
        // marks.
        case DM_SETDEFID: {
            const ControlId control = static_cast<int>(wParam) - kFirstControlId;
            if (control >= 0 && control < static_cast<ControlId>(controls_.size())) form_.defaultButton = control;
            markDefault(nullptr);
            return TRUE;
        }
        case WM_TIMER:
            // Ids at or above 0x10000 are the bars' hand-over timers, each a one-shot, so it is
            // killed here; lower ids are the logic's timers.
            if (wParam >= kFirstHandOverTimer) {
                KillTimer(window_, wParam);
                handOver(static_cast<ControlId>(wParam - kFirstHandOverTimer));
            } else {
                events_.TimerFired(static_cast<int>(wParam - kFirstLogicTimer));
            }
            return 0;
        case WM_CLOSE:
            // Comes from the close box, Alt+F4 and CloseWindow's post. DefWindowProc is not
            // called, since it would destroy the window; a refused close leaves it as it is.
            if (events_.CloseRequested()) close();
            return 0;
        case WM_ACTIVATE:
            // On leaving, the focused control is remembered. On return, it gets the focus back, or
            // firstFocus when it has since been disabled or hidden. The window itself takes the
            // focus when no control can.
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focused = GetFocus();
                if (focused != nullptr && IsChild(window_, focused)) focus_ = focused;
            } else {
                if (focus_ == nullptr || !IsWindowEnabled(focus_) || !IsWindowVisible(focus_)) focus_ = firstFocus();
                ::SetFocus(focus_ != nullptr ? focus_ : window_);
            }
            // Returning without DefWindowProc keeps it from setting a focus of its own.
            return 0;
        case WM_PAINT:
            paintLines();
            return 0;
        case WM_DRAWITEM: {
            const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            // Other owner-drawn controls take the default path.
            if (item.CtlType != ODT_STATIC) break;
            drawPicture(item);
            return TRUE;
        }
        case WM_SETCURSOR:
            // While win32::HourglassShown() reports true, the wait cursor replaces the class arrow
            // over this window.
            if (win32::HourglassShown()) {
                SetCursor(LoadCursor(nullptr, IDC_WAIT));
                return TRUE;
            }
            break;
        default:
            break;
    }
    return DefWindowProcA(window_, message, wParam, lParam);
}

LRESULT CALLBACK FormProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE carries the surface passed to CreateWindowExA; the few messages before it find
    // no pointer stored.
    if (message == WM_NCCREATE) {
        auto* creation = reinterpret_cast<CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* surface = reinterpret_cast<Win32Surface*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    // Until the constructor has the handle, the window's own messages go the default way.
    if (surface == nullptr || surface->NativeHandle() == 0) return DefWindowProcA(window, message, wParam, lParam);
    return surface->handle(message, wParam, lParam);
}

}  // namespace

namespace win32 {
// The count of shown surfaces not yet closed, for the program's message pump.
int OpenWindows() { return open_windows; }
}  // namespace win32

std::unique_ptr<FormSurface> FormSurface::Create(const FormDescription& form, FormEvents& events,
                                                 FormSurface* owner) {
    // On this build every surface is a Win32Surface, which throws std::runtime_error when its
    // window or a control cannot be made.
    return std::make_unique<Win32Surface>(form, events, owner);
}

}  // namespace relaydesk::forms
