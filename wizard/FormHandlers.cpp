// The common window base's rule for handlers that wait with the event loop running,
// and the keyboard order of its controls.
#include <QCloseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <algorithm>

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
    if (closing_ && !ui::HandlersRunning(this)) close();
}

void WizardForm::OnClick(QPushButton* button, std::function<void()> handler, WhileBusy whileBusy) {
    connect(button, &QPushButton::clicked, this,
            [this, handler = std::move(handler), whileBusy] { RunHandler(handler, whileBusy); });
}

void WizardForm::closeEvent(QCloseEvent* event) {
    if (!closing_) {
        closing_ = true;
        StopWork();
    }
    if (ui::HandlersRunning(this)) {
        // The running handlers stop at their next wait; RunHandler closes the window then.
        ui::InterruptHandlersOf(this);
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void WizardForm::showEvent(QShowEvent* event) {
    if (!tabsOrdered_) {
        tabsOrdered_ = true;
        OrderTabsByPosition();
        if (defaultButton_ != nullptr && defaultButton_->isEnabled()) defaultButton_->setFocus(Qt::OtherFocusReason);
    }
    QDialog::showEvent(event);
}

void WizardForm::OrderTabsByPosition() {
    QList<QWidget*> stops;
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->focusPolicy() & Qt::TabFocus) stops.push_back(child);
    }
    std::stable_sort(stops.begin(), stops.end(), [](const QWidget* a, const QWidget* b) {
        return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
    });
    for (qsizetype i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);
}

}  // namespace relaydesk::wizard
