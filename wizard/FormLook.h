#pragma once
// The look every wizard window shares: the caption, a fixed border without minimise and
// maximise buttons, the product picture, Tahoma texts, grey separator lines and a row
// of buttons, all placed from their design measures in twips (15 twips a pixel).
#include <QDialog>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QColor>
#include <QFont>
#include <functional>
#include <string>

class QLabel;
class QListWidget;
class QTimer;
class QPushButton;
class QFrame;

namespace relaydesk::wizard {

inline constexpr int kTwipsPerPixel = 15;
inline constexpr int Twips(int twips) { return twips / kTwipsPerPixel; }

inline constexpr const char* kWindowCaption = "Quillmark Web Installation";
inline const QColor kGrayLine{0x80, 0x80, 0x80};
inline const QColor kLightGrayLine{0xE0, 0xE0, 0xE0};

// Tahoma in the given size, taken from the font files the system carries for it.
QFont Tahoma(double points, bool bold = false);

// Whether a word-wrapping label `width` pixels wide shows the text in `font` in at most
// `lines` lines.
bool FitsInLines(const QString& text, const QFont& font, int width, int lines);

// The progress bar with a single-precision value between Min 0 and Max 100; the widget
// shows it in tenths of a percent, which is finer than the bar's pixels.
//
// The widget paints itself at once for every step it is handed, hundreds of times a
// second during a fast download. So it is handed a new step at most every
// kHandOverMilliseconds; a step held back meanwhile is handed over when that time is
// up. The widget's own painting is never held: the bar is drawn whenever the window
// is, and it never lags the value by more than that time. (The widget by itself
// repaints only once its value has grown by a whole chunk of the style, several
// pixels; every step handed over is painted, at most once.)
class SingleProgressBar : public QProgressBar {
public:
    static constexpr int kSteps = 1000;
    static constexpr int kHandOverMilliseconds = 40;

    explicit SingleProgressBar(QWidget* parent);
    float Value() const { return value_; }
    void SetValue(float value);
    // Busy: the bar shows that data is coming, with no share (the length is unknown):
    // a block a fifth of its width that keeps moving across it.
    void SetBusy(bool busy);
    bool Busy() const { return busy_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void HandOver();
    void PaintBusy();

    float value_ = 0;
    int paintedSteps_ = -1;  // the widget's value when it was last painted
    QTimer* handOverTimer_;
    QElapsedTimer lastHandOver_;
    bool busy_ = false;
    QTimer* busyTimer_;        // repaints the moving block
    QElapsedTimer busyClock_;  // where the block is
};

// Base of the six windows: builds the frame and places the controls. Each control
// gets its design name as object name (a control array element as Name_Index).
//
// It also owns the rule for handlers that wait with the event loop running (the list
// request, the cipher's yields, the download's chunk wait): every handler runs through
// RunHandler. When the window is closed (its Close button or its close box) while one
// of its handlers waits, StopWork ends what it waits for, the wait ends by raising
// ui::WaitInterrupted, the handler unwinds to RunHandler, and only then does the window
// really close. No handler goes on with a window that is closed, and none runs on one
// that has been deleted. While a handler waits, the window acts on no other command
// than the ones that may stop it (Close, Cancel, the close box).
class WizardForm : public QDialog {
public:
    // name: the window's name; owner: the window this one belongs to (the download
    // window's caller), or none.
    WizardForm(const char* name, int clientWidthTwips, int clientHeightTwips, QWidget* owner = nullptr);

    // True once the window has been asked to close.
    bool Closing() const { return closing_; }

protected:
    // Whether a command arriving while a handler of this window waits is acted on.
    enum class WhileBusy { kIgnored, kHandled };

    // Runs one event handler of this window; see the top of this class.
    void RunHandler(const std::function<void()>& handler, WhileBusy whileBusy = WhileBusy::kHandled);
    // A button's click runs `handler` through RunHandler.
    void OnClick(QPushButton* button, std::function<void()> handler, WhileBusy whileBusy = WhileBusy::kIgnored);

    // Called once when the window starts to close: ends whatever its handlers wait for
    // (a running transfer, a timer), so they unwind at once.
    virtual void StopWork() {}

    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

    QLabel* AddPicture(const char* name, int left, int top, int width, int height);
    QLabel* AddLabel(const char* name, const char* text, const QFont& font, int left, int top, int width,
                     int height);
    QPushButton* AddButton(const char* name, const char* text, int left, int top, int width, int height);
    // The window's main button: it has the first focus, Enter presses it while the focus
    // is on no other button, and it takes the focus again whenever it turns enabled (a
    // window that waits for its list before it offers Download).
    void SetDefaultButton(QPushButton* button);
    QListWidget* AddListBox(const char* name, int left, int top, int width, int height);
    SingleProgressBar* AddProgressBar(const char* name, int left, int top, int width, int height);
    // A separator line, below every control and below the lines added before it (so
    // a window adds its lines from the highest index down).
    QFrame* AddLine(const char* name, int index, const QColor& color, int x1, int y1, int x2, int y2);

    // Centres the window on the screen, or on its owner when it has one.
    void Centre();

    // Closes the window. A window shown as a step of the wizard is then deleted.
    void Unload();

    // Escape does not close a wizard window; only its buttons and its close box do.
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Tab goes through the controls left to right, top to bottom.
    void OrderTabsByPosition();

    bool closing_ = false;
    bool tabsOrdered_ = false;
    QPushButton* defaultButton_ = nullptr;
};

}  // namespace relaydesk::wizard
