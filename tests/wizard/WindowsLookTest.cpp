// The windows as designed: captions, sizes, border, controls with their texts, fonts
// and places (design twips at 15 a pixel).
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "platform/forms/SingleProgressBar.h"

#include <cmath>
#include <functional>

#include "tests/wizard/WizardFixture.h"
#include "wizard/frmComplete.h"
#include "wizard/frmDownload.h"
#include "wizard/frmInstall.h"
#include "wizard/frmInstallUpgrades.h"
#include "wizard/frmRegister.h"
#include "wizard/frmUpgrade.h"

namespace relaydesk::wizard::testing {
namespace {

// A control's designed look: the object name it is found by, its text, its place and size in
// design twips, and its font. A null text skips the text check. A points value of 0 skips the
// whole font check, bold included.
struct DesignedControl {
    const char* name;
    const char* text;  // nullptr: a control without text
    int left, top, width, height;  // twips
    double points;                 // 0: not checked
    bool bold;
};

// One window's design: a factory that builds the form from the fixture's application and services,
// the expected caption, the window size in twips, and the controls to check. Controls not listed
// here are not checked.
struct Design {
    // Returns a new form that the test owns through a unique_ptr. frmDownload is built with
    // nullptr as its second argument, and the services are not used for it.
    std::function<WizardForm*(Application&, const WizardServices&)> make;
    const char* caption;
    int width, height;  // twips
    std::vector<DesignedControl> controls;
};

// Converts twips to pixels by integer division by 15, which truncates. For example, a left of 120
// gives 8, a width of 4695 gives 313, and a 15-twip line gives a height of 1.
QRect Pixels(int left, int top, int width, int height) {
    return QRect(left / 15, top / 15, width / 15, height / 15);
}

class WindowsLook : public WizardFixture {};

TEST_F(WindowsLook, EveryWindowAsDesigned) {
    // Both the install-upgrades window and the install window show this same label text.
    const char* kRetrieved =
        "Quillmark has now retrieved installation files. Please click the Install button to continue.";
    const std::vector<Design> designs = {
        {[](Application& a, const WizardServices&) { return new frmDownload(a, nullptr); },
         "Quillmark Web Installation", 4935, 3510,
         {{"Image1", nullptr, 120, 120, 480, 480, 0, false},
          {"Label4", "Quillmark Download", 840, 240, 3975, 375, 9.75, true},
          {"lblApp", "Please wait, downloading selected components.", 120, 840, 4695, 375, 9.75, false},
          {"ProgressBar1", nullptr, 120, 1320, 4695, 375, 0, false},
          {"cmdCancel", "Cancel", 3120, 3000, 1695, 375, 0, false},
          {"Line1_2", nullptr, 120, 720, 4680, 15, 0, false},
          {"Line1_1", nullptr, 120, 2640, 4680, 15, 0, false}}},
        {[](Application& a, const WizardServices& s) { return new frmUpgrade(a, s); }, "Quillmark Web Installation",
         7095, 5115,
         {{"Image1", nullptr, 360, 240, 930, 960, 0, false},
          {"Label4", "Quillmark Web Upgrade", 1800, 480, 4935, 615, 12, true},
          {"lblStatus", "Getting a list of upgrade files.", 360, 1560, 6375, 495, 9.75, false},
          {"lstUpgrades", nullptr, 360, 2040, 6375, 2010, 0, false},
          {"cmdHelp", "Help", 360, 4560, 975, 375, 0, false},
          {"cmdClose", "Close", 2640, 4560, 1935, 375, 0, false},
          {"cmdDownload", "Download", 4800, 4560, 1935, 375, 0, false},
          {"Line1_1", nullptr, 120, 4200, 6720, 15, 0, false},
          {"Line1_2", nullptr, 120, 1440, 6720, 15, 0, false}}},
        {[](Application& a, const WizardServices& s) { return new frmInstallUpgrades(a, s); },
         "Quillmark Web Installation", 7005, 5145,
         {{"Label4", "Quillmark Web Installation", 1800, 480, 5055, 615, 12, true},
          {"lblApp", kRetrieved, 360, 1560, 6375, 615, 9.75, false},
          {"cmdClose", "Close", 2640, 4560, 1935, 375, 0, false},
          {"cmdInstall", "Install", 4920, 4560, 1935, 375, 0, false}}},
        {[](Application& a, const WizardServices& s) { return new frmRegister(a, s); }, "Quillmark Web Installation",
         6975, 5115,
         {{"Label4", "Quillmark Web Registration", 1800, 480, 5055, 615, 12, true},
          {"Label1", "Quillmark is now registering your installation and retrieving files for download.", 360, 1560,
           6375, 855, 9.75, false},
          {"lstInstallFiles", nullptr, 360, 1920, 6375, 2010, 0, false},
          {"cmdHelp", "Help", 360, 4560, 975, 375, 0, false},
          {"cmdClose", "Close", 2640, 4560, 1935, 375, 0, false},
          {"cmdDownload", "Download", 4920, 4560, 1935, 375, 0, false},
          {"Line1_0", nullptr, 120, 4200, 6720, 15, 0, false}}},
        {[](Application& a, const WizardServices& s) { return new frmInstall(a, s); }, "Quillmark Web Installation",
         7005, 5145,
         {{"Label4", "Quillmark Web Installation", 1800, 480, 5055, 615, 12, true},
          {"lblApp", kRetrieved, 360, 1560, 6375, 615, 9.75, false},
          {"cmdHelp", "Help", 360, 4560, 975, 375, 0, false},
          {"cmdClose", "Close", 2640, 4560, 1935, 375, 0, false},
          {"cmdInstall", "Install", 4920, 4560, 1935, 375, 0, false}}},
        {[](Application& a, const WizardServices& s) { return new frmComplete(a, s); }, "Quillmark Web Installation",
         7005, 5145,
         {{"Label4", "Quillmark Web Installation", 1800, 480, 5055, 615, 12, true},
          {"lblApp", "Quillmark installation complete", 360, 1560, 6375, 855, 9.75, false},
          {"cmdHelp", "Help", 360, 4560, 975, 375, 0, false},
          {"cmdClose", "Finish", 4920, 4560, 1935, 375, 0, false}}},
    };
    // Each window is built, checked and then deleted by its unique_ptr at the end of the
    // iteration, before the next one is made.
    for (const Design& design : designs) {
        std::unique_ptr<WizardForm> form(design.make(app, services));
        // Failures name the window here, and the control too once the inner trace is added, so a
        // mismatch can be traced to its design row.
        SCOPED_TRACE(form->Name());
        EXPECT_EQ(form->Caption(), design.caption);
        QWidget* window = QtWindow(*form);
        EXPECT_EQ(window->objectName().toStdString(), form->Name());
        EXPECT_EQ(window->windowTitle().toStdString(), design.caption);
        // The size follows the same truncating division as Pixels. For example, 4935 × 3510 twips
        // gives 329 × 234 pixels.
        EXPECT_EQ(window->size(), QSize(design.width / 15, design.height / 15));
        // Equal minimum and maximum sizes mean the window cannot be resized.
        EXPECT_EQ(window->minimumSize(), window->maximumSize());
        EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
        for (const DesignedControl& control : design.controls) {
            SCOPED_TRACE(control.name);
            QWidget* widget = window->findChild<QWidget*>(control.name);
            // ASSERT leaves the whole test, so one missing control also stops the checks of every
            // later window.
            ASSERT_NE(widget, nullptr);
            EXPECT_EQ(widget->geometry(), Pixels(control.left, control.top, control.width, control.height));
            // Text is read only from labels and push buttons. Any other widget leaves the text
            // empty, so a designed text on another kind of widget would fail.
            if (control.text != nullptr) {
                QString text;
                if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
                if (auto* button = qobject_cast<QPushButton*>(widget)) text = button->text();
                EXPECT_EQ(text.toStdString(), control.text);
            }
            // 9.75 and 12 are exact binary values, so comparing them as doubles is precise.
            if (control.points != 0) {
                EXPECT_EQ(widget->font().family().toStdString(), "Tahoma");
                EXPECT_DOUBLE_EQ(widget->font().pointSizeF(), control.points);
                EXPECT_EQ(widget->font().bold(), control.bold);
            }
        }
    }
}

// A fast run of steps is handed to the widget in batches, but the latest step is never
// held back for long, and the widget's own painting is never switched off.
TEST_F(WindowsLook, TheProgressBarShowsItsLatestStepSoonAfterAFastRun) {
    frmDownload window(app, nullptr);
    QtWindow(window)->show();
    // The widget's integer value() runs ten to one unit of the control's Value(). For example, 0.5
    // shows as 5 and 60 shows as 600, and SetValue(100) is expected to reach kSteps.
    forms::SingleProgressBar& bar = *QtWidget<forms::SingleProgressBar>(*window.ProgressBar1);
    bar.SetValue(0.5f);
    EXPECT_EQ(bar.value(), 5) << "the first step after a pause is shown at once";
    // The steps 1.0 to 60.0 arrive back to back. Value() holds the latest step at once, even while
    // the widget's own value() may still lag behind.
    for (int step = 2; step <= 120; ++step) bar.SetValue(static_cast<float>(step) * 0.5f);
    EXPECT_EQ(bar.Value(), 60.0f);
    EXPECT_TRUE(bar.updatesEnabled());
    // Three hand-over periods give the held-back latest step time to reach the widget.
    QTest::qWait(3 * forms::SingleProgressBar::kHandOverMilliseconds);
    EXPECT_EQ(bar.value(), 600);
    bar.SetValue(100);
    EXPECT_EQ(bar.value(), forms::SingleProgressBar::kSteps) << "the full bar is shown at once";

    // While busy the bar shows no share. Clearing busy must restore the maximum of kSteps and keep
    // the full value it had before.
    bar.SetBusy(true);
    EXPECT_TRUE(bar.Busy()) << "busy: no share";
    bar.SetBusy(false);
    EXPECT_FALSE(bar.Busy());
    EXPECT_EQ(bar.maximum(), forms::SingleProgressBar::kSteps);
    EXPECT_EQ(bar.value(), forms::SingleProgressBar::kSteps);
}

// Tab goes through the controls left to right, top to bottom, and every button is
// pressed by Enter when it has the focus.
TEST_F(WindowsLook, TabFollowsTheLayoutAndEnterPressesTheFocusedButton) {
    // The steps delete themselves once closed; the download window is its caller's.
    frmDownload download(app, nullptr);
    // The download window is listed first and taken by address. The other forms are heap-allocated
    // and go away after window->close().
    const std::vector<WizardForm*> forms = {&download, new frmInstallUpgrades(app, services),
                                            new frmInstall(app, services), new frmComplete(app, services)};
    for (WizardForm* form : forms) {
        SCOPED_TRACE(form->Name());
        QWidget* window = QtWindow(*form);
        window->show();
        std::vector<QWidget*> expected;
        // The expected order is the direct children that take Tab focus, sorted by row and then by
        // column. For example, Help (24, 304 px) comes before Close (176, 304) and then Install
        // (328, 304).
        for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->focusPolicy() & Qt::TabFocus) expected.push_back(child);
        }
        std::sort(expected.begin(), expected.end(), [](QWidget* a, QWidget* b) {
            return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
        });
        std::vector<QWidget*> chain;
        // Walks Qt's focus chain from the first expected widget. It skips widgets that refuse Tab
        // or are not direct children, and collects as many widgets as were expected. The chain
        // must then match the expected list both in its members and in their order.
        QWidget* next = expected.front();
        for (std::size_t i = 0; i < expected.size(); ++i, next = next->nextInFocusChain()) {
            while (!(next->focusPolicy() & Qt::TabFocus) || next->parentWidget() != window) {
                next = next->nextInFocusChain();
            }
            chain.push_back(next);
        }
        EXPECT_EQ(chain, expected);
        // autoDefault lets Enter press whichever button has the focus in a dialog.
        for (QPushButton* button : window->findChildren<QPushButton*>()) {
            EXPECT_TRUE(button->autoDefault()) << button->objectName().toStdString();
        }
        window->close();
    }
    // Enter on the focused Close of the completion window closes it.
    Settle();
    auto* complete = new frmComplete(app, services);
    complete->Show();
    // Makes the window active so that the focus set next takes effect and the key press goes to
    // the button.
    QApplication::setActiveWindow(QtWindow(*complete));
    QtWidget(*complete->cmdClose)->setFocus();
    QTest::keyClick(QtWidget(*complete->cmdClose), Qt::Key_Return);
    Settle();
    // Enter on the focused button closed the completion window, and no visible top-level window
    // remains.
    EXPECT_TRUE(OpenWindows().empty());
}

// The widget by itself repaints only once the bar has grown by several pixels; a small
// step handed over is painted all the same, and a step already painted is not again.
TEST_F(WindowsLook, EveryStepHandedToTheProgressBarIsPaintedOnce) {
    // Counts the paint events that reach the bar. It returns false, so the bar still paints
    // normally.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter;
    frmDownload window(app, nullptr);
    QtWindow(window)->show();
    // A window that is not yet exposed gets no paint events, which would make the counts
    // meaningless.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(QtWindow(window)));
    forms::SingleProgressBar& bar = *QtWidget<forms::SingleProgressBar>(*window.ProgressBar1);
    bar.installEventFilter(&counter);
    // Sets and settles a starting value, so that earlier paints are not counted against the steps
    // below.
    bar.SetValue(10.0f);
    QTest::qWait(2 * forms::SingleProgressBar::kHandOverMilliseconds);
    // Each step is 0.2 units, which is 2 widget units. That is small enough that, by the test's
    // premise, the widget alone would not repaint. Each step must still produce exactly one paint.
    for (float value : {10.2f, 10.4f, 10.6f}) {
        const int before = counter.paints;
        bar.SetValue(value);
        QTest::qWait(2 * forms::SingleProgressBar::kHandOverMilliseconds);
        // lround is used because 10.2f times 10 is not exactly 102 in float arithmetic, and a
        // plain cast to int could truncate it to 101.
        EXPECT_EQ(bar.value(), static_cast<int>(std::lround(value * 10)));
        EXPECT_EQ(counter.paints, before + 1) << "step to " << value;
    }
}

TEST_F(WindowsLook, TheDownloadWindowStartsIdleWithTheBarAtZero) {
    // A fresh download window: Cancel is disabled, the bar is at zero with a minimum of zero, and
    // tmrWait is stopped with a 2000 ms interval.
    frmDownload window(app, nullptr);
    EXPECT_FALSE(window.cmdCancel->Enabled());
    EXPECT_EQ(window.ProgressBar1->Value(), 0.0f);
    EXPECT_EQ(QtWidget<QProgressBar>(*window.ProgressBar1)->minimum(), 0);
    EXPECT_FALSE(window.tmrWait->Enabled());
    EXPECT_EQ(window.tmrWait->Interval(), 2000);
    EXPECT_FALSE(window.DownloadComplete());
}

TEST_F(WindowsLook, WizardStepsAreCentredOnTheScreen) {
    auto* complete = new frmComplete(app, services);
    complete->Show();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The window's centre may lie up to 4 pixels (Manhattan distance) from the centre of the
    // primary screen's available area, which allows for rounding.
    EXPECT_LE((QtWindow(*complete)->geometry().center() - screen.center()).manhattanLength(), 4);
    // Closing the window and settling lets it be deleted, so TearDown finds no window left open.
    QtWindow(*complete)->close();
    Settle();
}

}  // namespace
}  // namespace relaydesk::wizard::testing
