#include "platform/windows/QtWindowSystem.h"

#include <QAction>
#include <QCursor>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QShortcut>
#include <QWhatsThis>
#include <QWidget>
#include <map>

#include "platform/text/AnsiQt.h"
#include "platform/ui/WindowHandle.h"

namespace relaydesk::windows {
namespace {

constexpr const char* kMenuName = "relaydesk-system-menu";
constexpr const char* kHandleProperty = "relaydeskMenuHandle";
constexpr UINT kNoItem = 0xFFFFFFFFu;

// Menu handles of the process, as the system numbers them: UI thread only.
std::map<HMENU, QPointer<QMenu>>& menus() {
    static std::map<HMENU, QPointer<QMenu>> table;
    return table;
}

QMenu* menuOf(HMENU handle) {
    auto found = menus().find(handle);
    if (found == menus().end()) return nullptr;
    if (found->second.isNull()) {
        menus().erase(found);
        return nullptr;
    }
    return found->second.data();
}

QWidget* topLevel(HWND handle) {
    QWidget* widget = ui::WindowOf(handle);
    return widget ? widget->window() : nullptr;
}

void addItem(QMenu* menu, QWidget* window, UINT id, const QString& text) {
    QAction* action = menu->addAction(text);
    action->setData(static_cast<uint>(id));
    const HWND handle = ui::HandleOf(window);
    QObject::connect(action, &QAction::triggered, menu, [handle, id] {
        QtWindowSystem().DefaultWindowProc(handle, kSysCommand, id, 0);
    });
}

}  // namespace

QMenu* SystemMenuOf(QWidget* window) {
    window = window->window();
    if (auto* menu = window->findChild<QMenu*>(kMenuName, Qt::FindDirectChildrenOnly)) return menu;
    auto* menu = new QMenu(window);
    menu->setObjectName(kMenuName);
    addItem(menu, window, kScRestore, QStringLiteral("&Restore"));
    addItem(menu, window, kScMinimize, QStringLiteral("Mi&nimize"));
    addItem(menu, window, kScMaximize, QStringLiteral("Ma&ximize"));
    menu->addSeparator();
    addItem(menu, window, kScClose, QStringLiteral("&Close"));
    static HMENU nextHandle = 0x2000;
    const HMENU handle = nextHandle++;
    menu->setProperty(kHandleProperty, QVariant::fromValue<qlonglong>(handle));
    menus()[handle] = menu;
    auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), window);
    QObject::connect(shortcut, &QShortcut::activated, menu,
                     [menu, window] { menu->popup(window->mapToGlobal(QPoint(0, 0))); });
    return menu;
}

HMENU SystemMenuHandle(QWidget* window) {
    return static_cast<HMENU>(SystemMenuOf(window)->property(kHandleProperty).toLongLong());
}

bool QtWindowSystem::CursorPosition(POINT* point) {
    if (point == nullptr) return false;
    const QPoint position = QCursor::pos();
    point->x = position.x();
    point->y = position.y();
    return true;
}

LRESULT QtWindowSystem::DefaultWindowProc(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM) {
    QWidget* window = topLevel(hWnd);
    if (window == nullptr || Msg != kSysCommand) return 0;
    switch (wParam & 0xFFF0) {
        case kScContextHelp:
            QWhatsThis::enterWhatsThisMode();
            break;
        case kScClose:
            window->close();
            break;
        case kScMinimize:
            window->showMinimized();
            break;
        case kScMaximize:
            window->showMaximized();
            break;
        case kScRestore:
            window->showNormal();
            break;
        default:
            break;
    }
    return 0;
}

HMENU QtWindowSystem::SystemMenu(HWND hWnd, bool bRevert) {
    QWidget* window = topLevel(hWnd);
    if (window == nullptr) return 0;
    if (bRevert) {
        if (auto* menu = window->findChild<QMenu*>(kMenuName, Qt::FindDirectChildrenOnly)) {
            menus().erase(static_cast<HMENU>(menu->property(kHandleProperty).toLongLong()));
            delete menu;
        }
        return 0;
    }
    return SystemMenuHandle(window);
}

bool QtWindowSystem::RemoveMenuItem(HMENU hMenu, UINT uPosition, UINT uFlags) {
    QMenu* menu = menuOf(hMenu);
    if (menu == nullptr) return false;
    const QList<QAction*> items = menu->actions();
    QAction* item = nullptr;
    if (uFlags & kMfByPosition) {
        if (uPosition < static_cast<UINT>(items.size())) item = items[static_cast<int>(uPosition)];
    } else {
        for (QAction* candidate : items)
            if (!candidate->isSeparator() && candidate->data().toUInt() == uPosition) item = candidate;
    }
    if (item == nullptr) return false;
    menu->removeAction(item);
    delete item;
    return true;
}

bool QtWindowSystem::AppendMenuItem(HMENU hMenu, UINT uFlags, std::uintptr_t uIDNewItem, const char* lpNewItem) {
    QMenu* menu = menuOf(hMenu);
    if (menu == nullptr) return false;
    if (uFlags & kMfSeparator) {
        menu->addSeparator();
        return true;
    }
    QAction* action = menu->addAction(text::AnsiToQString(lpNewItem ? lpNewItem : ""));
    action->setData(static_cast<uint>(uIDNewItem));
    return true;
}

int QtWindowSystem::MenuItemCount(HMENU hMenu) {
    QMenu* menu = menuOf(hMenu);
    return menu ? static_cast<int>(menu->actions().size()) : -1;
}

UINT QtWindowSystem::MenuItemId(HMENU hMenu, int nPos) {
    QMenu* menu = menuOf(hMenu);
    if (menu == nullptr || nPos < 0 || nPos >= menu->actions().size()) return kNoItem;
    QAction* item = menu->actions()[nPos];
    return item->isSeparator() ? kNoItem : item->data().toUInt();
}

}  // namespace relaydesk::windows
