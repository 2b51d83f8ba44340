#include "platform/ui/QtUserInterface.h"

#include "platform/ui/Interruption.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "platform/text/AnsiQt.h"

namespace relaydesk::ui {
namespace {

QMessageBox::StandardButton standardButtonOf(int result) {
    switch (result) {
        case kCancel:
            return QMessageBox::Cancel;
        case kAbort:
            return QMessageBox::Abort;
        case kRetry:
            return QMessageBox::Retry;
        case kIgnore:
            return QMessageBox::Ignore;
        case kYes:
            return QMessageBox::Yes;
        case kNo:
            return QMessageBox::No;
        default:
            return QMessageBox::Ok;
    }
}

QMessageBox::Icon iconOf(int style) {
    switch (style & 0x70) {
        case kCritical:
            return QMessageBox::Critical;
        case kQuestion:
            return QMessageBox::Question;
        case kExclamation:
            return QMessageBox::Warning;
        case kInformation:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

Qt::CursorShape cursorOf(int pointer) {
    switch (pointer) {
        case 2:
            return Qt::CrossCursor;
        case 3:
            return Qt::IBeamCursor;
        case kHourglassPointer:
            return Qt::WaitCursor;
        case 12:
            return Qt::ForbiddenCursor;
        case 13:
            return Qt::BusyCursor;
        case 14:
            return Qt::WhatsThisCursor;
        case 15:
            return Qt::SizeAllCursor;
        default:
            return Qt::ArrowCursor;
    }
}

QString withLineBreaks(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

}  // namespace

QtUserInterface::~QtUserInterface() {
    if (pointer_ != kDefaultPointer) QApplication::restoreOverrideCursor();
}

int QtUserInterface::MessageBox(const std::string& text, int style, const std::string& title) {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(text::AnsiToQString(title));
    box.setTextFormat(Qt::PlainText);
    box.setText(withLineBreaks(text::AnsiToQString(text)));
    box.setIcon(iconOf(style));

    std::vector<int> results = ButtonsOfStyle(style);
    bool hasCancel = false;
    for (int result : results) {
        QPushButton* button = box.addButton(standardButtonOf(result));
        if (result == DefaultButtonOfStyle(style)) box.setDefaultButton(button);
        hasCancel = hasCancel || result == kCancel;
    }
    int closedAnswer = results.size() == 1 ? kOk : kCancel;
    if (hasCancel || results.size() == 1) box.setEscapeButton(box.button(standardButtonOf(closedAnswer)));

    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    if (clicked == nullptr) return closedAnswer;
    for (int result : results) {
        if (box.button(standardButtonOf(result)) == clicked) return result;
    }
    return closedAnswer;
}

void QtUserInterface::SetMousePointer(int pointer) {
    if (pointer == pointer_) return;
    if (pointer == kDefaultPointer) {
        QApplication::restoreOverrideCursor();
    } else if (pointer_ == kDefaultPointer) {
        QApplication::setOverrideCursor(QCursor(cursorOf(pointer)));
    } else {
        QApplication::changeOverrideCursor(QCursor(cursorOf(pointer)));
    }
    pointer_ = pointer;
}

void QtUserInterface::DoEvents() {
    // A download yields after every kilobyte; asking the event loop each time costs a
    // system call that would take most of a fast transfer. Waiting events are handled
    // at most a millisecond late, which no user can tell.
    const auto now = std::chrono::steady_clock::now();
    if (now - lastEventPass_ < kEventPassInterval) return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    lastEventPass_ = std::chrono::steady_clock::now();
    ThrowIfInterrupted();
}

}  // namespace relaydesk::ui
