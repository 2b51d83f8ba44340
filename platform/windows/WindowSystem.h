#pragma once
// Window-system calls with the system's names and argument order: the mouse cursor's
// position, the default window procedure for system commands, and system menus (the
// per-window menu of commands such as Restore, Minimise and Close, to which a window
// may add its own commands).
//
// Window handles are those of platform/ui/WindowHandle.h. A handle that names no
// window makes every call fail without effect.
#include <cstdint>

namespace relaydesk::windows {

using HWND = std::intptr_t;
using HMENU = std::intptr_t;
using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

struct POINT {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

inline constexpr UINT kSysCommand = 0x0112;

// System commands (the command identifiers of the standard system-menu items).
inline constexpr WPARAM kScSize = 0xF000;
inline constexpr WPARAM kScMove = 0xF010;
inline constexpr WPARAM kScMinimize = 0xF020;
inline constexpr WPARAM kScMaximize = 0xF030;
inline constexpr WPARAM kScClose = 0xF060;
inline constexpr WPARAM kScRestore = 0xF120;
inline constexpr WPARAM kScContextHelp = 0xF180;

// Menu item flags.
inline constexpr UINT kMfByCommand = 0x0000;
inline constexpr UINT kMfString = 0x0000;
inline constexpr UINT kMfSeparator = 0x0800;
inline constexpr UINT kMfByPosition = 0x0400;

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // The cursor's position in screen coordinates.
    virtual bool CursorPosition(POINT* point) = 0;

    // The system's default handling of a message. kSysCommand carries out the
    // command in wParam: kScContextHelp puts the program into what's-this mode (the
    // next click on a control asks for that control's help), kScClose, kScMinimize,
    // kScMaximize and kScRestore do what they say. Other messages are ignored. Gives 0.
    virtual LRESULT DefaultWindowProc(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) = 0;

    // The window's own modifiable copy of its system menu (made on first use with the
    // standard items), or 0. With bRevert the copy is dropped, the standard menu comes
    // back and the result is 0.
    virtual HMENU SystemMenu(HWND hWnd, bool bRevert) = 0;
    // Removes an item, found by command identifier (kMfByCommand) or position
    // (kMfByPosition). False when there is no such item.
    virtual bool RemoveMenuItem(HMENU hMenu, UINT uPosition, UINT uFlags) = 0;
    // Adds an item at the end: a command with its text, or a separator.
    virtual bool AppendMenuItem(HMENU hMenu, UINT uFlags, std::uintptr_t uIDNewItem, const char* lpNewItem) = 0;
    // The number of items (separators included), or -1 for a handle that names no menu.
    virtual int MenuItemCount(HMENU hMenu) = 0;
    // The command identifier of the item at a position; 0xFFFFFFFF for none or a
    // separator.
    virtual UINT MenuItemId(HMENU hMenu, int nPos) = 0;
};

}  // namespace relaydesk::windows
