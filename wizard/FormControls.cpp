/*
 * Implements the wizard controls. Each setter first records the new state, either in the control's
 * row of the window description or in the control's own fields. It then forwards the change to the
 * surface only when the window already has one. When the surface is made later, it is built from
 * the rows, and Restore replays the state kept outside them, so changes made before the window is
 * shown are kept.
 */
#include "wizard/FormControls.h"

#include "platform/forms/FormSurface.h"
#include "wizard/FormLook.h"

namespace relaydesk::wizard {

const std::string& Control::Name() const { return Row().name; }

// The const row is read from the description by index with at(), so an id outside the table throws
// std::out_of_range.
const forms::ControlDescription& Control::Row() const { return form_.Description().controls.at(static_cast<std::size_t>(id_)); }

forms::ControlDescription& Control::Row() { return form_.Row(id_); }

forms::FormSurface* Control::Surface() const { return form_.SurfaceIfMade(); }

// enabled_ lives in the control, not in the row, which is why Restore must hand a disabled state
// to a new surface.
void Control::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (auto* surface = Surface()) surface->SetEnabled(id_, enabled);
}

bool Control::Visible() const { return Row().visible; }

void Control::SetVisible(bool visible) {
    Row().visible = visible;
    if (auto* surface = Surface()) surface->SetVisible(id_, visible);
}

// Unlike the other setters, this makes the surface if there is none, since focus has no stored
// state to replay later.
void Control::SetFocus() { form_.Surface().SetFocus(id_); }

void Control::Repaint() {
    if (auto* surface = Surface()) surface->Repaint(id_);
}

void Control::Move(int left, int top, int width, int height) {
    forms::ControlDescription& row = Row();
    row.left = left;
    row.top = top;
    row.width = width;
    row.height = height;
    if (auto* surface = Surface()) surface->Move(id_, left, top, width, height);
}

void Control::Restore(forms::FormSurface& surface) const {
    // Only a disabled state is handed on; an enabled control sends nothing.
    if (!enabled_) surface.SetEnabled(id_, false);
}

void TextControl::SetText(const std::string& text) {
    Row().text = text;
    if (auto* surface = Surface()) surface->SetText(Id(), text);
}

bool Label::Fits(const std::string& text, int lines) const { return Form().Surface().TextFits(Id(), text, lines); }

void Button::SetEnabled(bool enabled) {
    // Read before the base call changes Enabled(). Only a change from disabled to enabled on the
    // default button moves the focus, and only while a surface exists, so enabling it before the
    // window is shown never creates one.
    const bool turnsEnabled = enabled && !Enabled();
    Control::SetEnabled(enabled);
    if (turnsEnabled && Form().Description().defaultButton == Id() && Surface() != nullptr) SetFocus();
}

void Button::Click() {
    if (Enabled()) Form().Clicked(Id());
}

void ListBox::AddItem(const std::string& item) {
    items_.push_back(item);
    if (auto* surface = Surface()) surface->AddItem(Id(), item);
}

void ListBox::Clear() {
    items_.clear();
    if (auto* surface = Surface()) surface->ClearItems(Id());
}

void ListBox::Restore(forms::FormSurface& surface) const {
    Control::Restore(surface);
    // Items are kept in items_, not in the row, so all of them are re-added to the new surface in
    // order.
    for (const std::string& item : items_) surface.AddItem(Id(), item);
}

void ProgressBar::SetValue(float value) {
    value_ = value;
    if (auto* surface = Surface()) surface->SetBarValue(Id(), value);
}

void ProgressBar::SetBusy(bool busy) {
    busy_ = busy;
    if (auto* surface = Surface()) surface->SetBarBusy(Id(), busy);
}

void ProgressBar::Restore(forms::FormSurface& surface) const {
    Control::Restore(surface);
    // Zero and not-busy are skipped because they are the fields' starting values.
    if (value_ != 0) surface.SetBarValue(Id(), value_);
    if (busy_) surface.SetBarBusy(Id(), true);
}

void Timer::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (enabled) {
        // Enabling makes the surface if there is none, because the timer runs through it;
        // disabling never creates one.
        form_.Surface().StartTimer(number_, interval_);
    } else if (auto* surface = form_.SurfaceIfMade()) {
        surface->StopTimer(number_);
    }
}

}  // namespace relaydesk::wizard
