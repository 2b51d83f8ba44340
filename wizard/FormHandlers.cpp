// The common window base's rule for handlers that wait with the event loop running,
// and what it does with the surface's reports.
#include "platform/ui/Interruption.h"
#include "wizard/FormLook.h"

namespace relaydesk::wizard {

void WizardForm::RunHandler(const std::function<void()>& handler, WhileBusy whileBusy) {
    if (closing_) return;  // a window on its way out takes no more commands
    if (whileBusy == WhileBusy::kIgnored && ui::HandlersRunning(this)) return;
    {
        ui::HandlerFrame frame(this);
        try {
            handler();
        } catch (const ui::WaitInterrupted&) {
            // The window was closed while the handler waited; the handler has unwound.
        }
    }
    // A close asked for while handlers ran happens once the last of them has returned.
    if (closing_ && !ui::HandlersRunning(this)) Close();
}

void WizardForm::OnClick(Button* button, std::function<void()> handler, WhileBusy whileBusy) {
    clicks_.at(static_cast<std::size_t>(button->Id())) = {std::move(handler), whileBusy};
}

void WizardForm::Clicked(forms::ControlId button) {
    const ClickHandler& click = clicks_.at(static_cast<std::size_t>(button));
    if (click.handler) RunHandler(click.handler, click.whileBusy);
}

void WizardForm::TimerFired(int timer) {
    const TimerEntry& entry = timers_.at(static_cast<std::size_t>(timer));
    if (entry.timer->Enabled()) RunHandler(entry.handler);
}

bool WizardForm::CloseRequested() {
    if (!closing_) {
        closing_ = true;
        StopWork();
    }
    if (ui::HandlersRunning(this)) {
        // The running handlers stop at their next wait; RunHandler closes the window then.
        ui::InterruptHandlersOf(this);
        return false;
    }
    return true;
}

void WizardForm::KeyPressed(forms::Key key) {
    if (key == forms::Key::kEscape) EscapePressed();
}

}  // namespace relaydesk::wizard
