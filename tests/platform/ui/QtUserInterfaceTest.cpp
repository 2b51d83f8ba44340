#include "platform/ui/QtUserInterface.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/ui/WindowHandle.h"

namespace relaydesk::ui {
namespace {

class QtUserInterfaceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "ui_test";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app;
        app = nullptr;
    }

    // Waits (inside the box's own event loop) for the modal box, hands it to `act`,
    // which must close it. Gives up after a few seconds by closing every window, so a
    // box that never shows fails the test instead of hanging it.
    void whenBoxShows(std::function<void(QMessageBox*)> act) {
        found = false;
        int tries = 0;
        poller.disconnect();
        QObject::connect(&poller, &QTimer::timeout, [this, act, tries]() mutable {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                poller.stop();
                found = true;
                act(box);
            } else if (++tries >= 500) {
                poller.stop();
                QApplication::closeAllWindows();
            }
        });
        poller.start(10);
    }

    static QApplication* app;
    QtUserInterface ui;
    QTimer poller;
    bool found = false;
};

QApplication* QtUserInterfaceTest::app = nullptr;

TEST_F(QtUserInterfaceTest, ShowsTheBoxWithTitleTextIconAndButtons) {
    QString title, text;
    QMessageBox::Icon icon{};
    QMessageBox::StandardButtons buttons;
    Qt::TextFormat format{};
    whenBoxShows([&](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->standardButtons();
        format = box->textFormat();
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    int result = ui.MessageBox("Download did not finish.\r\rPlease <b>start</b> again \x80\x9F\xE9.", kExclamation,
                               "Download Did Not Finish \x93" "x\x94");
    ASSERT_TRUE(found);
    EXPECT_EQ(result, kOk);
    EXPECT_EQ(title, QString::fromUtf8("Download Did Not Finish \u201Cx\u201D"));
    EXPECT_EQ(text, QString::fromUtf8("Download did not finish.\n\nPlease <b>start</b> again \u20AC\u0178\u00E9."));
    EXPECT_EQ(format, Qt::PlainText) << "a text is never read as markup";
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

TEST_F(QtUserInterfaceTest, StylesGiveTheirButtonsIconAndResults) {
    struct Case {
        int style;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon;
        QMessageBox::StandardButton defaultButton;
        QMessageBox::StandardButton clicked;  // NoButton: the box is closed with Escape
        int result;
    };
    const Case cases[] = {
        {kOkOnly, QMessageBox::Ok, QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::NoButton, kOk},
        {kOkCancel | kCritical | kDefaultButton2, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Critical,
         QMessageBox::Cancel, QMessageBox::Ok, kOk},
        {kOkCancel | kInformation, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Information, QMessageBox::Ok,
         QMessageBox::NoButton, kCancel},
        {kAbortRetryIgnore | kDefaultButton3, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore,
         QMessageBox::NoIcon, QMessageBox::Ignore, QMessageBox::Retry, kRetry},
        {kYesNoCancel | kQuestion, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Question,
         QMessageBox::Yes, QMessageBox::NoButton, kCancel},
        {kYesNo | kQuestion | kDefaultButton2, QMessageBox::Yes | QMessageBox::No, QMessageBox::Question,
         QMessageBox::No, QMessageBox::No, kNo},
        {kRetryCancel | kExclamation, QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Warning,
         QMessageBox::Retry, QMessageBox::Cancel, kCancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon{};
        QMessageBox::StandardButton defaultButton{};
        whenBoxShows([&](QMessageBox* box) {
            buttons = box->standardButtons();
            icon = box->icon();
            defaultButton = box->standardButton(box->defaultButton());
            if (c.clicked == QMessageBox::NoButton) {
                QTest::keyClick(box, Qt::Key_Escape);
            } else {
                QTest::mouseClick(box->button(c.clicked), Qt::LeftButton);
            }
        });
        int result = ui.MessageBox("text", c.style, "title");
        ASSERT_TRUE(found);
        EXPECT_EQ(buttons, c.buttons);
        EXPECT_EQ(icon, c.icon);
        EXPECT_EQ(defaultButton, c.defaultButton);
        EXPECT_EQ(result, c.result);
    }
}

TEST_F(QtUserInterfaceTest, MousePointerIsTheOverrideCursor) {
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ui.SetMousePointer(kHourglassPointer);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    ui.SetMousePointer(kHourglassPointer);
    ui.SetMousePointer(13);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    EXPECT_EQ(ui.MousePointer(), 13);
    ui.SetMousePointer(kDefaultPointer);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "setting the hourglass twice does not stack it";
    EXPECT_EQ(ui.MousePointer(), kDefaultPointer);

    {
        QtUserInterface other;
        other.SetMousePointer(kHourglassPointer);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "a service that goes restores the pointer";
}

TEST_F(QtUserInterfaceTest, DoEventsRunsWhatIsWaiting) {
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    ui.DoEvents();
    EXPECT_TRUE(ran);
}

TEST_F(QtUserInterfaceTest, WindowHandlesNameTopLevelWindows) {
    EXPECT_EQ(HandleOf(nullptr), 0);
    EXPECT_EQ(WindowOf(0), nullptr);
    auto first = std::make_unique<QWidget>();
    QWidget second;
    auto* child = new QWidget(&second);
    WindowHandle firstHandle = HandleOf(first.get());
    EXPECT_NE(firstHandle, 0);
    EXPECT_NE(HandleOf(&second), firstHandle);
    EXPECT_EQ(HandleOf(child), HandleOf(&second));
    EXPECT_EQ(WindowOf(firstHandle), first.get());
    EXPECT_EQ(WindowOf(HandleOf(&second)), &second);
    first.reset();
    EXPECT_EQ(WindowOf(firstHandle), nullptr);
}

}  // namespace
}  // namespace relaydesk::ui
