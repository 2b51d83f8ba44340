#include "platform/ui/WindowHandle.h"

#include <QWidget>

namespace relaydesk::ui {

WindowHandle HandleOf(QWidget* widget) {
    if (widget == nullptr) return 0;
    return static_cast<WindowHandle>(widget->window()->winId());
}

QWidget* WindowOf(WindowHandle handle) {
    if (handle == 0) return nullptr;
    return QWidget::find(static_cast<WId>(handle));
}

}  // namespace relaydesk::ui
