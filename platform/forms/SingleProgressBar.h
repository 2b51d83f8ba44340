#pragma once
// The progress bar of a described window on Qt Widgets.
#include <QElapsedTimer>
#include <QProgressBar>

class QTimer;

namespace relaydesk::forms {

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

}  // namespace relaydesk::forms
