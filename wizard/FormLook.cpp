/*
 * Builds the wizard window base. It assembles the window's FormDescription row by row as controls
 * are added, and keeps the control objects and click handlers in vectors indexed by the same
 * ControlId. It creates the toolkit surface on first use and replays each control's state into it.
 * It also lists every live window in a static list, and it deletes step windows from the event
 * loop once they have closed, guarded by a life token.
 */
#include "wizard/FormLook.h"

#include <algorithm>
#include <utility>

#include "platform/transfer/EventPoster.h"

namespace relaydesk::wizard {
namespace {

std::vector<WizardForm*>& Forms() {
    // Built on first use, so the list exists whenever the first window registers.
    static std::vector<WizardForm*> forms;
    return forms;
}

// Deletes windows from the event loop. It lives as long as the program: a deletion
// posted by the last window still runs.
transfer::EventPoster& Deleter() {
    // Made on first use, for the thread that first asks for it; release() keeps the poster from
    // being destroyed at program exit.
    static transfer::EventPoster* const poster = transfer::EventPoster::ForThisThread().release();
    return *poster;
}

forms::ControlDescription Described(forms::ControlKind kind, std::string name, const char* text, forms::Font font,
                                     int left, int top, int width, int height) {
    forms::ControlDescription row;
    row.kind = kind;
    row.name = std::move(name);
    row.text = text;
    row.font = font;
    row.left = left;
    row.top = top;
    row.width = width;
    row.height = height;
    return row;
}

}  // namespace

WizardForm::WizardForm(const char* name, int clientWidthTwips, int clientHeightTwips, WizardForm* owner)
    : owner_(owner) {
    form_.name = name;
    form_.clientWidth = clientWidthTwips;
    form_.clientHeight = clientHeightTwips;
    Forms().push_back(this);
}

WizardForm::~WizardForm() {
    // The surface, which reports to this window, is destroyed first; the window then leaves the
    // list, so Existing never returns it.
    surface_.reset();
    std::erase(Forms(), this);
}

const std::vector<WizardForm*>& WizardForm::Existing() { return Forms(); }

forms::FormSurface& WizardForm::Surface() {
    if (!surface_) {
        // An owned window makes its owner's surface first, so the toolkit window can belong to it.
        // The controls then replay their state; the null slots of lines are skipped.
        surface_ = forms::FormSurface::Create(form_, *this, owner_ != nullptr ? &owner_->Surface() : nullptr);
        for (const auto& control : controls_) {
            if (control) control->Restore(*surface_);
        }
    }
    return *surface_;
}

// A window without a surface reads as not visible, and asking does not create one.
bool WizardForm::Visible() const { return surface_ && surface_->IsVisible(); }

template <typename Kind>
Kind* WizardForm::Add(forms::ControlDescription row) {
    // The new id is the row's index in form_.controls. controls_ and clicks_ grow with it, so all
    // three vectors stay aligned by ControlId.
    const auto id = static_cast<forms::ControlId>(form_.controls.size());
    form_.controls.push_back(std::move(row));
    auto control = std::make_unique<Kind>(*this, id);
    Kind* added = control.get();
    controls_.push_back(std::move(control));
    clicks_.emplace_back();
    return added;
}

Control* WizardForm::AddPicture(const char* name, int left, int top, int width, int height) {
    // A picture gets a plain Control, with no text and a default font.
    return Add<Control>(Described(forms::ControlKind::kPicture, name, "", {}, left, top, width, height));
}

Label* WizardForm::AddLabel(const char* name, const char* text, forms::Font font, int left, int top, int width,
                            int height) {
    return Add<Label>(Described(forms::ControlKind::kLabel, name, text, font, left, top, width, height));
}

Button* WizardForm::AddButton(const char* name, const char* text, int left, int top, int width, int height) {
    return Add<Button>(Described(forms::ControlKind::kButton, name, text, form_.font, left, top, width, height));
}

void WizardForm::SetDefaultButton(Button* button) { form_.defaultButton = button->Id(); }

ListBox* WizardForm::AddListBox(const char* name, int left, int top, int width, int height) {
    return Add<ListBox>(Described(forms::ControlKind::kListBox, name, "", form_.font, left, top, width, height));
}

ProgressBar* WizardForm::AddProgressBar(const char* name, int left, int top, int width, int height) {
    return Add<ProgressBar>(Described(forms::ControlKind::kProgressBar, name, "", form_.font, left, top, width, height));
}

void WizardForm::AddLine(const char* name, int index, forms::Colour colour, int x1, int y1, int x2, int y2) {
    // Example: name "Line1", index 2, from (0,100) to (6000,100) gives the row "Line1_2" at left
    // 0, top 100, width 6000, height 0.
    forms::ControlDescription row = Described(forms::ControlKind::kLine, std::string(name) + "_" + std::to_string(index),
                                              "", form_.font, x1, y1, x2 - x1, y2 - y1);
    row.colour = colour;
    // A line gets a row and a click slot but no control object, leaving a null entry in controls_
    // so later ids stay aligned.
    form_.controls.push_back(std::move(row));
    controls_.emplace_back();
    clicks_.emplace_back();
}

Timer* WizardForm::AddTimer(const char* name, int intervalMilliseconds, std::function<void()> handler) {
    // A timer's number is its index in timers_, and that is the number TimerFired receives.
    const auto number = static_cast<int>(timers_.size());
    timers_.push_back({std::make_unique<Timer>(*this, number, name, intervalMilliseconds), std::move(handler)});
    return timers_.back().timer.get();
}

void WizardForm::SetCaption(const std::string& caption) {
    form_.caption = caption;
    // Without a surface the caption is only stored; the description carries it to the surface when
    // one is made.
    if (surface_) surface_->SetCaption(caption);
}

// Centre and the two Show calls make the surface if there is none, so they are where a window is
// first drawn.
void WizardForm::Centre() { Surface().Centre(); }

void WizardForm::ShowWindow() { Surface().Show(); }

void WizardForm::ShowWindowModal() { Surface().ShowModal(); }

void WizardForm::Unload() { Close(); }

void WizardForm::Close() {
    // A window with a surface closes through it; without one, the closing flag and StopWork run
    // here, and only once.
    if (surface_) {
        surface_->CloseWindow();
    } else if (!closing_) {
        // Never shown: nothing to hide, but the window's work ends all the same.
        closing_ = true;
        StopWork();
    }
}

void WizardForm::Closed() {
    // The flag is cleared before posting, so a second Closed posts no second deletion.
    if (!deleteOnClose_) return;
    deleteOnClose_ = false;
    // The weak token lets the posted task skip the delete when the window was already destroyed
    // before the event loop reached it.
    Deleter().Post([life = std::weak_ptr<const void>(life_), this] {
        if (!life.expired()) delete this;
    });
}

}  // namespace relaydesk::wizard
