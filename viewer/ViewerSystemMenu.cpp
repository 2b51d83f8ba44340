/*
 * Adds a "Jump to URL..." item to the help viewer's system menu and connects the action carrying
 * kJumpToUrlCommand to a dialog whose text goes to HelpViewer::ShowTopic.
 */
#include "viewer/ViewerSystemMenu.h"

#include <QAction>
#include <QInputDialog>
#include <QMenu>
#include <QPointer>

#include "viewer/HelpViewer.h"
#include "platform/text/AnsiQt.h"
#include "platform/windows/QtWindowSystem.h"

namespace relaydesk::viewer {

void AddJumpToUrlItem(HelpViewer* viewer) {
    windows::QtWindowSystem system;
    const windows::HMENU menu = windows::SystemMenuHandle(viewer);
    system.AppendMenuItem(menu, windows::kMfSeparator, 0, nullptr);
    system.AppendMenuItem(menu, windows::kMfString, kJumpToUrlCommand, "&Jump to URL...");
    for (QAction* item : windows::SystemMenuOf(viewer)->actions()) {
        if (item->isSeparator() || item->data().toUInt() != kJumpToUrlCommand) continue;
        // The dialog runs its own event loop, in which the viewer may be destroyed; the QPointer
        // then turns null and ShowTopic is skipped.
        QPointer<HelpViewer> target(viewer);
        QObject::connect(item, &QAction::triggered, viewer, [target] {
            bool accepted = false;
            const QString topic = QInputDialog::getText(target, QStringLiteral("Jump to URL"),
                                                        QStringLiteral("Topic:"), QLineEdit::Normal, QString(),
                                                        &accepted);
            if (accepted && target && !topic.isEmpty()) target->ShowTopic(topic.toStdString());
        });
    }
}

}  // namespace relaydesk::viewer
