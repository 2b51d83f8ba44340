#pragma once
// The window-system calls on Qt Widgets. A window's system menu is a QMenu owned by
// the window (Alt+Space opens it); its items are QActions whose data is the command
// identifier. Choosing a standard item carries out its system command; a window that
// adds items of its own connects to them through SystemMenuOf.
#include "platform/windows/WindowSystem.h"

class QMenu;
class QWidget;

namespace relaydesk::windows {

class QtWindowSystem : public WindowSystem {
public:
    bool CursorPosition(POINT* point) override;
    LRESULT DefaultWindowProc(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) override;
    HMENU SystemMenu(HWND hWnd, bool bRevert) override;
    bool RemoveMenuItem(HMENU hMenu, UINT uPosition, UINT uFlags) override;
    bool AppendMenuItem(HMENU hMenu, UINT uFlags, std::uintptr_t uIDNewItem, const char* lpNewItem) override;
    int MenuItemCount(HMENU hMenu) override;
    UINT MenuItemId(HMENU hMenu, int nPos) override;
};

// The system menu of a top-level window, made with the standard items on first use.
QMenu* SystemMenuOf(QWidget* window);
// Its handle, as SystemMenu gives it.
HMENU SystemMenuHandle(QWidget* window);

}  // namespace relaydesk::windows
