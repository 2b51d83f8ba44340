#pragma once
// A described window as a toolkit draws it, and what it reports back. The wizard's
// windows talk to their controls only through this interface; each toolkit implements
// it (Qt Widgets on Linux, user32 and comctl32 on Windows).
//
// Every call is made on the thread that runs the event loop. A surface reports to its
// FormEvents from inside the event loop, never from inside one of its own calls but
// CloseWindow, which may ask CloseRequested (and report Closed) before it returns.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/forms/FormDescription.h"

namespace relaydesk::ui {
class UserInterface;
}

namespace relaydesk::forms {

enum class Key { kEscape };

class FormEvents {
public:
    virtual ~FormEvents() = default;
    // A button was pressed: by the mouse, by Space on it, or by Enter.
    virtual void Clicked(ControlId button) = 0;
    // A timer that StartTimer started has run out; it runs again after its interval.
    virtual void TimerFired(int timer) = 0;
    // The user asks the window to close (its close box, Alt+F4), or CloseWindow was
    // called. Returns whether it closes now; when not, the window stays and the logic
    // calls CloseWindow again later.
    virtual bool CloseRequested() = 0;
    // A key the window does not handle by itself. Escape closes no window by itself.
    virtual void KeyPressed(Key key) = 0;
    // The window has closed (it is hidden; the surface may be released now).
    virtual void Closed() = 0;
};

class FormSurface {
public:
    // Builds the window from its description, hidden. `owner`: the window this one
    // belongs to (it stays above it, and a modal run disables it), or none. `events`
    // must outlive the surface.
    static std::unique_ptr<FormSurface> Create(const FormDescription& form, FormEvents& events,
                                               FormSurface* owner = nullptr);

    virtual ~FormSurface() = default;

    virtual void SetCaption(const std::string& caption) = 0;
    virtual void SetText(ControlId control, const std::string& text) = 0;
    virtual void SetEnabled(ControlId control, bool enabled) = 0;
    virtual void SetVisible(ControlId control, bool visible) = 0;
    virtual void SetFocus(ControlId control) = 0;
    // Places the control anew, in twips as in its description (a status line that
    // takes the room of two lines once it has more to say).
    virtual void Move(ControlId control, int left, int top, int width, int height) = 0;
    // Paints the control now, not when the event loop next runs (a status line shown
    // before a wait).
    virtual void Repaint(ControlId control) = 0;
    // Whether the label shows `text` in at most `lines` lines of its width.
    virtual bool TextFits(ControlId label, const std::string& text, int lines) = 0;

    // A list's items are UTF-8, the characters of the reply they come from (every other
    // text is ANSI).
    virtual void AddItem(ControlId list, const std::string& item) = 0;
    virtual void ClearItems(ControlId list) = 0;

    // The bar's value between 0 and 100. A fast download hands the bar hundreds of
    // values a second: the surface hands the drawn bar a new value at most every
    // kHandOverMilliseconds, the first and the last (0 and 100) at once, and one held
    // back once that time is up, so the bar never lags by more than that.
    static constexpr int kHandOverMilliseconds = 40;
    virtual void SetBarValue(ControlId bar, float value) = 0;
    // Busy: data is coming, its length unknown; the bar shows a moving block.
    virtual void SetBarBusy(ControlId bar, bool busy) = 0;

    // Timers of the window, numbered by the logic; starting a running one restarts it.
    virtual void StartTimer(int timer, int intervalMilliseconds) = 0;
    virtual void StopTimer(int timer) = 0;

    // Centres the window on its owner, or on the screen when it has none.
    virtual void Centre() = 0;
    // Shows the window modeless and returns.
    virtual void Show() = 0;
    // Shows the window modal to its owner and returns once it has closed.
    virtual void ShowModal() = 0;
    // Asks the window to close, as its close box does (CloseRequested decides), at once
    // or from the event loop.
    virtual void CloseWindow() = 0;
    virtual bool IsVisible() const = 0;

    // The system's handle of the window (for the shell and the help engine).
    virtual std::intptr_t NativeHandle() const = 0;
};

// The program's toolkit: made once, first, by the program's main (a test's main makes
// the toolkit its own way).
class FormToolkit {
public:
    static std::unique_ptr<FormToolkit> Start(int& argc, char** argv);
    virtual ~FormToolkit() = default;

    // Message boxes, the mouse pointer and DoEvents on this toolkit.
    virtual ui::UserInterface& UI() = 0;

    // Runs `first` from the event loop, then the loop until no window is open any
    // more (at once when `first` opened none). Returns the program's exit code.
    virtual int Run(const std::function<void()>& first) = 0;
};

}  // namespace relaydesk::forms
