#pragma once
// Windows as integers, the way the system hands a window to the shell or the help
// engine: a handle names the top-level window that holds a widget.
#include <cstdint>

class QWidget;

namespace relaydesk::ui {

using WindowHandle = std::intptr_t;

// The handle of the window that holds `widget`; 0 for no widget.
WindowHandle HandleOf(QWidget* widget);

// The window with this handle, or nullptr when no window has it (any more).
QWidget* WindowOf(WindowHandle handle);

}  // namespace relaydesk::ui
