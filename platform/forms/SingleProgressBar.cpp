/*
 * Keeps the caller's float in value_ and gives the QProgressBar beneath only whole steps from 0 to
 * kSteps. SetValue hands a step over at once or starts a single-shot timer for the rest of the
 * interval. HandOver always reads the latest value_, so values arriving meanwhile merge into one
 * step. While busy, a 50 ms timer repaints a moving block instead.
 */
#include "platform/forms/SingleProgressBar.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace relaydesk::forms {
namespace {

int StepsOf(float value) {
    constexpr float kStepsPerPercent = SingleProgressBar::kSteps / 100.0f;
    // Clamped, then scaled: 37.26 gives 372.6, rounded to 373; 150 gives 1000.
    return static_cast<int>(std::lround(std::clamp(value, 0.0f, 100.0f) * kStepsPerPercent));
}

}  // namespace

SingleProgressBar::SingleProgressBar(QWidget* parent)
    : QProgressBar(parent), handOverTimer_(new QTimer(this)), busyTimer_(new QTimer(this)) {
    setRange(0, kSteps);
    QProgressBar::setValue(0);
    setTextVisible(false);
    handOverTimer_->setSingleShot(true);
    connect(handOverTimer_, &QTimer::timeout, this, [this] { HandOver(); });
    busyTimer_->setInterval(50);
    connect(busyTimer_, &QTimer::timeout, this, [this] { update(); });
}

void SingleProgressBar::SetValue(float value) {
    value_ = value;
    const int steps = StepsOf(value);
    // A running timer means the widget still holds an older step, so an equal step does not return
    // early.
    if (steps == QProgressBar::value() && !handOverTimer_->isActive()) return;
    // Before the first hand-over, the full interval counts as elapsed, so the first value shows at
    // once.
    const qint64 since = lastHandOver_.isValid() ? lastHandOver_.elapsed() : kHandOverMilliseconds;
    // The first and the last step are shown at once: nothing follows them soon.
    if (since >= kHandOverMilliseconds || steps == 0 || steps == kSteps) {
        handOverTimer_->stop();
        HandOver();
    } else if (!handOverTimer_->isActive()) {
        // Handed over 15 ms ago: the timer waits the remaining 25 ms.
        handOverTimer_->start(static_cast<int>(kHandOverMilliseconds - since));
    }
}

void SingleProgressBar::HandOver() {
    const int steps = StepsOf(value_);
    QProgressBar::setValue(steps);
    if (steps != paintedSteps_) update();
    lastHandOver_.restart();
}

void SingleProgressBar::paintEvent(QPaintEvent* event) {
    if (busy_) {
        PaintBusy();
        return;
    }
    paintedSteps_ = QProgressBar::value();
    QProgressBar::paintEvent(event);
}

void SingleProgressBar::PaintBusy() {
    // The empty bar as the style draws it, then the block in the colour of a filled part.
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    option.progress = option.minimum;
    QPainter painter(this);
    style()->drawControl(QStyle::CE_ProgressBar, &option, &painter, this);
    const QRect contents = style()->subElementRect(QStyle::SE_ProgressBarContents, &option, this).adjusted(1, 1, -1, -1);
    // Left to right in two seconds, coming in at the left edge again.
    constexpr qint64 kCrossingMilliseconds = 2000;
    const int block = std::max(4, contents.width() / 5);
    const qint64 at = busyClock_.isValid() ? busyClock_.elapsed() % kCrossingMilliseconds : 0;
    // Width 100, block 20, 1000 ms in: left edge plus -20 + 120 × 1000 / 2000, which is 40.
    const int left = contents.left() - block + static_cast<int>((contents.width() + block) * at / kCrossingMilliseconds);
    painter.setClipRect(contents);
    painter.fillRect(QRect(left, contents.top(), block, contents.height()), palette().color(QPalette::Highlight));
}

void SingleProgressBar::SetBusy(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    if (busy) {
        busyClock_.restart();
        busyTimer_->start();
        update();
    } else {
        busyTimer_->stop();
        // The step held back while busy is shown as soon as busy ends.
        HandOver();
        update();
    }
}

}  // namespace relaydesk::forms
