#include "wizard/FormLook.h"

#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QTextLayout>
#include <QTimer>
#include <cmath>

namespace relaydesk::wizard {
namespace {

// The Tahoma files that fonts-wine installs; they are not in the system's font list.
void LoadTahomaOnce() {
    static const bool loaded = [] {
        QFontDatabase::addApplicationFont("/usr/share/wine/fonts/tahoma.ttf");
        QFontDatabase::addApplicationFont("/usr/share/wine/fonts/tahomabd.ttf");
        return true;
    }();
    (void)loaded;
}

// The product's picture: a blue tile with a white quill over a paper line.
QPixmap ProductPicture(int width, int height) {
    const int side = std::min(width, height);
    QPixmap picture(width, height);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate((width - side) / 2.0, (height - side) / 2.0);
    painter.scale(side / 64.0, side / 64.0);

    QLinearGradient tile(0, 0, 64, 64);
    tile.setColorAt(0, QColor(0x3A, 0x7B, 0xD5));
    tile.setColorAt(1, QColor(0x12, 0x3C, 0x7A));
    painter.setPen(Qt::NoPen);
    painter.setBrush(tile);
    painter.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);

    painter.setPen(QPen(QColor(0xF2, 0xC1, 0x4E), 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(12, 52), QPointF(52, 52));

    QPainterPath quill;
    quill.moveTo(16, 48);
    quill.cubicTo(22, 30, 36, 14, 54, 8);
    quill.cubicTo(50, 24, 38, 40, 20, 46);
    quill.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPath(quill);
    painter.setPen(QPen(QColor(0x12, 0x3C, 0x7A), 1.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(17, 47), QPointF(46, 18));
    return picture;
}

}  // namespace

QFont Tahoma(double points, bool bold) {
    LoadTahomaOnce();
    QFont font("Tahoma");
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

bool FitsInLines(const QString& text, const QFont& font, int width, int lines) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    int made = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid() && made <= lines; line = layout.createLine()) {
        line.setLineWidth(width);
        ++made;
    }
    layout.endLayout();
    return made <= lines;
}

namespace {

int StepsOf(float value) {
    constexpr float kStepsPerPercent = SingleProgressBar::kSteps / 100.0f;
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
    if (steps == QProgressBar::value() && !handOverTimer_->isActive()) return;
    const qint64 since = lastHandOver_.isValid() ? lastHandOver_.elapsed() : kHandOverMilliseconds;
    // The first and the last step are shown at once: nothing follows them soon.
    if (since >= kHandOverMilliseconds || steps == 0 || steps == kSteps) {
        handOverTimer_->stop();
        HandOver();
    } else if (!handOverTimer_->isActive()) {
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
        HandOver();
        update();
    }
}

WizardForm::WizardForm(const char* name, int clientWidthTwips, int clientHeightTwips, QWidget* owner)
    : QDialog(owner) {
    setObjectName(name);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(kWindowCaption);
    setFont(Tahoma(9.75));
    setFixedSize(Twips(clientWidthTwips), Twips(clientHeightTwips));
    setSizeGripEnabled(false);
}

QLabel* WizardForm::AddPicture(const char* name, int left, int top, int width, int height) {
    auto* picture = new QLabel(this);
    picture->setObjectName(name);
    picture->setGeometry(Twips(left), Twips(top), Twips(width), Twips(height));
    picture->setPixmap(ProductPicture(Twips(width), Twips(height)));
    return picture;
}

QLabel* WizardForm::AddLabel(const char* name, const char* text, const QFont& font, int left, int top, int width,
                             int height) {
    auto* label = new QLabel(QString::fromLatin1(text), this);
    label->setObjectName(name);
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(Twips(left), Twips(top), Twips(width), Twips(height));
    return label;
}

QPushButton* WizardForm::AddButton(const char* name, const char* text, int left, int top, int width, int height) {
    auto* button = new QPushButton(QString::fromLatin1(text), this);
    button->setObjectName(name);
    // Enter presses the button that has the focus, as on Windows.
    button->setAutoDefault(true);
    button->setGeometry(Twips(left), Twips(top), Twips(width), Twips(height));
    return button;
}

void WizardForm::SetDefaultButton(QPushButton* button) {
    defaultButton_ = button;
    button->setDefault(true);
    button->installEventFilter(this);
}

bool WizardForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == defaultButton_ && event->type() == QEvent::EnabledChange && defaultButton_->isEnabled()) {
        defaultButton_->setFocus(Qt::OtherFocusReason);
    }
    return QDialog::eventFilter(watched, event);
}

QListWidget* WizardForm::AddListBox(const char* name, int left, int top, int width, int height) {
    auto* list = new QListWidget(this);
    list->setObjectName(name);
    list->setGeometry(Twips(left), Twips(top), Twips(width), Twips(height));
    return list;
}

SingleProgressBar* WizardForm::AddProgressBar(const char* name, int left, int top, int width, int height) {
    auto* bar = new SingleProgressBar(this);
    bar->setObjectName(name);
    bar->setGeometry(Twips(left), Twips(top), Twips(width), Twips(height));
    return bar;
}

QFrame* WizardForm::AddLine(const char* name, int index, const QColor& color, int x1, int y1, int x2, int y2) {
    auto* line = new QFrame(this);
    line->setObjectName(QString("%1_%2").arg(name).arg(index));
    line->setFrameShape(QFrame::NoFrame);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, color);
    line->setPalette(palette);
    line->setGeometry(Twips(std::min(x1, x2)), Twips(std::min(y1, y2)), std::max(1, Twips(std::abs(x2 - x1))),
                      std::max(1, Twips(std::abs(y2 - y1))));
    // Lines are drawn on the window's background, below every control.
    line->lower();
    return line;
}

void WizardForm::Centre() {
    QRect area;
    if (parentWidget() != nullptr) {
        area = parentWidget()->window()->frameGeometry();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));
}

void WizardForm::Unload() { close(); }

void WizardForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace relaydesk::wizard
