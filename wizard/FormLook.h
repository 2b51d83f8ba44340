#pragma once
// The look every wizard window shares: the caption, a fixed border without minimise and
// maximise buttons, the product picture, Tahoma texts, grey separator lines and a row
// of buttons, all placed from their design measures in twips (15 twips a pixel). A
// window is described as a table (forms::FormDescription) and drawn by the system's
// toolkit through a forms::FormSurface; nothing here knows which toolkit that is.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms/FormDescription.h"
#include "platform/forms/FormSurface.h"
#include "wizard/FormControls.h"

namespace relaydesk::wizard {

using forms::kGrayLine;
using forms::kLightGrayLine;
using forms::Twips;

// The design font: Tahoma in the given size.
inline forms::Font Tahoma(double points, bool bold = false) { return forms::Font{points, bold}; }

// Base of the six windows: describes the frame and the controls, each under its design
// name (a control array element as Name_Index), and makes the window's surface from
// that description when the window is first shown or changed.
//
// It also owns the rule for handlers that wait with the event loop running (the list
// request, the cipher's yields, the download's chunk wait): every handler runs through
// RunHandler. When the window is closed (its Close button or its close box) while one
// of its handlers waits, StopWork ends what it waits for, the wait ends by raising
// ui::WaitInterrupted, the handler unwinds to RunHandler, and only then does the window
// really close. No handler goes on with a window that is closed, and none runs on one
// that has been deleted. While a handler waits, the window acts on no other command
// than the ones that may stop it (Close, Cancel, the close box).
class WizardForm : public forms::FormEvents {
public:
    // name: the window's name; owner: the window this one belongs to (the download
    // window's caller), or none.
    WizardForm(const char* name, int clientWidthTwips, int clientHeightTwips, WizardForm* owner = nullptr);
    ~WizardForm() override;
    WizardForm(const WizardForm&) = delete;
    WizardForm& operator=(const WizardForm&) = delete;

    const std::string& Name() const { return form_.name; }
    const std::string& Caption() const { return form_.caption; }
    const forms::FormDescription& Description() const { return form_; }
    // True once the window has been asked to close.
    bool Closing() const { return closing_; }
    bool Visible() const;
    // Asks the window to close, as its close box does.
    void Close();

    // The toolkit's drawing of the window, made from the description on first use.
    forms::FormSurface& Surface();
    // The surface when the window has one already, else nullptr.
    forms::FormSurface* SurfaceIfMade() const { return surface_.get(); }
    // The system's handle of the window (for the shell and the help engine).
    std::intptr_t NativeHandle() { return Surface().NativeHandle(); }

    // The windows that exist, oldest first.
    static const std::vector<WizardForm*>& Existing();
    // Expires when the window is deleted (see FormPointer).
    std::weak_ptr<const void> LifeToken() const { return life_; }

    // The surface's reports.
    void Clicked(forms::ControlId button) override;
    void TimerFired(int timer) override;
    bool CloseRequested() override;
    void KeyPressed(forms::Key key) override;
    void Closed() override;

protected:
    // Whether a command arriving while a handler of this window waits is acted on.
    enum class WhileBusy { kIgnored, kHandled };

    // Runs one event handler of this window; see the top of this class.
    void RunHandler(const std::function<void()>& handler, WhileBusy whileBusy = WhileBusy::kHandled);
    // A button's click runs `handler` through RunHandler.
    void OnClick(Button* button, std::function<void()> handler, WhileBusy whileBusy = WhileBusy::kIgnored);

    // Called once when the window starts to close: ends whatever its handlers wait for
    // (a running transfer, a timer), so they unwind at once.
    virtual void StopWork() {}
    // Escape closes no wizard window; a window may give it a meaning of its own.
    virtual void EscapePressed() {}

    Control* AddPicture(const char* name, int left, int top, int width, int height);
    Label* AddLabel(const char* name, const char* text, forms::Font font, int left, int top, int width, int height);
    Button* AddButton(const char* name, const char* text, int left, int top, int width, int height);
    // The window's main button: it has the first focus, Enter presses it while the focus
    // is on no other button, and it takes the focus again whenever it turns enabled (a
    // window that waits for its list before it offers Download).
    void SetDefaultButton(Button* button);
    ListBox* AddListBox(const char* name, int left, int top, int width, int height);
    ProgressBar* AddProgressBar(const char* name, int left, int top, int width, int height);
    // A separator line, below every control and below the lines added before it (so
    // a window adds its lines from the highest index down).
    void AddLine(const char* name, int index, forms::Colour colour, int x1, int y1, int x2, int y2);
    // A timer, stopped; its ticks run `handler` through RunHandler.
    Timer* AddTimer(const char* name, int intervalMilliseconds, std::function<void()> handler);

    void SetCaption(const std::string& caption);
    // Centres the window on the screen, or on its owner when it has one.
    void Centre();
    // Shows the window modeless.
    void ShowWindow();
    // Shows the window modal to its owner; returns once it has closed.
    void ShowWindowModal();
    // Closes the window. A window shown as a step of the wizard is then deleted.
    void Unload();
    // The window is a step of the wizard: once it has closed it is deleted, from the
    // event loop and never under a handler of its own that still runs.
    void DeleteOnClose() { deleteOnClose_ = true; }

private:
    friend class Control;
    friend class Button;
    friend class Timer;

    forms::ControlDescription& Row(forms::ControlId id) { return form_.controls.at(static_cast<std::size_t>(id)); }
    template <typename Kind>
    Kind* Add(forms::ControlDescription row);

    struct ClickHandler {
        std::function<void()> handler;
        WhileBusy whileBusy = WhileBusy::kIgnored;
    };
    struct TimerEntry {
        std::unique_ptr<Timer> timer;
        std::function<void()> handler;
    };

    forms::FormDescription form_;
    WizardForm* owner_;
    std::vector<std::unique_ptr<Control>> controls_;  // by ControlId; lines have none
    std::vector<ClickHandler> clicks_;                // by ControlId
    std::vector<TimerEntry> timers_;                  // by timer number
    std::unique_ptr<forms::FormSurface> surface_;
    bool closing_ = false;
    bool deleteOnClose_ = false;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

// A pointer to a window that reads as nullptr once the window has been deleted.
template <typename Form>
class FormPointer {
public:
    FormPointer() = default;
    explicit FormPointer(Form* form) { *this = form; }
    FormPointer& operator=(Form* form) {
        form_ = form;
        life_ = form != nullptr ? form->LifeToken() : std::weak_ptr<const void>();
        return *this;
    }
    Form* get() const { return life_.expired() ? nullptr : form_; }
    Form* operator->() const { return get(); }
    bool isNull() const { return get() == nullptr; }
    explicit operator bool() const { return !isNull(); }

private:
    Form* form_ = nullptr;
    std::weak_ptr<const void> life_;
};

}  // namespace relaydesk::wizard
