#pragma once
// The controls of a wizard window as its logic sees them, named as designed (lblApp,
// cmdDownload, ProgressBar1, lstUpgrades, tmrWait...). Each keeps its own state, so
// the logic and its tests read it on every system, and hands every change on to the
// window's surface, the toolkit's drawing of it, once the window has one.
#include <functional>
#include <string>
#include <vector>

#include "platform/forms/FormDescription.h"

namespace relaydesk::forms {
class FormSurface;
}

namespace relaydesk::wizard {

class WizardForm;

class Control {
public:
    Control(WizardForm& form, forms::ControlId id) : form_(form), id_(id) {}
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    WizardForm& Form() const { return form_; }
    forms::ControlId Id() const { return id_; }
    // The design name ("Name_Index" for an element of a control array).
    const std::string& Name() const;

    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool enabled);
    bool Visible() const;
    void SetVisible(bool visible);
    void SetFocus();
    // Paints the control now, not when the event loop next runs.
    void Repaint();

    // Place and size in twips, as the window's table gives them.
    void Move(int left, int top, int width, int height);
    int Left() const { return Row().left; }
    int Top() const { return Row().top; }
    int Width() const { return Row().width; }
    int Height() const { return Row().height; }

    // Hands what has changed since the description to a surface just made.
    virtual void Restore(forms::FormSurface& surface) const;

protected:
    const forms::ControlDescription& Row() const;
    forms::ControlDescription& Row();
    // The window's surface, or nullptr while it has none yet.
    forms::FormSurface* Surface() const;

private:
    WizardForm& form_;
    forms::ControlId id_;
    bool enabled_ = true;
};

// A label or a button: a control with a caption (ANSI bytes).
class TextControl : public Control {
public:
    using Control::Control;
    const std::string& Text() const { return Row().text; }
    void SetText(const std::string& text);
};

class Label : public TextControl {
public:
    using TextControl::TextControl;
    // Whether the label shows `text` in at most `lines` lines of its width.
    bool Fits(const std::string& text, int lines) const;
};

class Button : public TextControl {
public:
    using TextControl::TextControl;
    // The window's main button takes the focus whenever it turns enabled.
    void SetEnabled(bool enabled) override;
    // Runs the click handler as a press of the button does (a disabled one: nothing).
    void Click();
};

class ListBox : public Control {
public:
    using Control::Control;
    // Items are UTF-8: a reply's own characters.
    int Count() const { return static_cast<int>(items_.size()); }
    const std::string& Item(int index) const { return items_.at(static_cast<std::size_t>(index)); }
    void AddItem(const std::string& item);
    void Clear();
    void Restore(forms::FormSurface& surface) const override;

private:
    std::vector<std::string> items_;
};

// Min 0, Max 100, a single-precision value; or busy, when the length is unknown.
class ProgressBar : public Control {
public:
    using Control::Control;
    float Value() const { return value_; }
    void SetValue(float value);
    bool Busy() const { return busy_; }
    void SetBusy(bool busy);
    void Restore(forms::FormSurface& surface) const override;

private:
    float value_ = 0;
    bool busy_ = false;
};

// A timer of the window: while enabled, its handler runs every Interval milliseconds.
class Timer {
public:
    Timer(WizardForm& form, int number, std::string name, int interval)
        : form_(form), number_(number), name_(std::move(name)), interval_(interval) {}
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    const std::string& Name() const { return name_; }
    int Interval() const { return interval_; }
    bool Enabled() const { return enabled_; }
    // Enabling a running timer starts its interval again.
    void SetEnabled(bool enabled);

private:
    WizardForm& form_;
    int number_;
    std::string name_;
    int interval_;
    bool enabled_ = false;
};

}  // namespace relaydesk::wizard
