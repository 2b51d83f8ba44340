/*
 * FormSurface is drawn here on Qt Widgets. Each surface owns a FormDialog holding one widget per
 * table row, made in row order, so a ControlId indexes widgets_ directly. Button clicks, timer
 * timeouts and the dialog's close, hide and Escape events are passed on to the FormEvents given at
 * construction. The tab chain and the first focus are set once, on the dialog's first showing. The
 * free functions at the end give the Tahoma font, the text measure, the product picture and the
 * dialog behind a surface.
 */
#include "platform/forms/FormSurfaceQt.h"

#include <QCloseEvent>
#include <QDialog>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <map>
#include <vector>

#include "platform/forms/SingleProgressBar.h"
#include "platform/text/AnsiQt.h"

namespace relaydesk::forms {
namespace {

// The Tahoma files that fonts-wine installs; they are not in the system's font list.
void LoadTahomaOnce() {
    // The static local runs its initialiser once per process. The result of addApplicationFont is
    // not looked at, so when a file is absent QFont("Tahoma") gets whatever family Qt substitutes.
    static const bool loaded = [] {
        QFontDatabase::addApplicationFont("/usr/share/wine/fonts/tahoma.ttf");
        QFontDatabase::addApplicationFont("/usr/share/wine/fonts/tahomabd.ttf");
        return true;
    }();
    (void)loaded;
}

// Going through PixelRect places controls on the same pixels as the Win32 surface.
QRect PixelsOf(const ControlDescription& control) {
    const Rect rect = PixelRect(control);
    return QRect(rect.left, rect.top, rect.width, rect.height);
}

class QtFormSurface;

// The window: reports its close box, its keys and its first showing to the surface.
class FormDialog : public QDialog {
public:
    // The dialog only refers to its surface; the surface owns and deletes the dialog.
    FormDialog(QtFormSurface& surface, QWidget* owner) : QDialog(owner), surface_(surface) {}

protected:
    // Each handler forwards to the surface, which reports to its FormEvents.
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QtFormSurface& surface_;
};

class QtFormSurface final : public FormSurface {
public:
    // The owner's dialog becomes this dialog's Qt parent. That keeps this window above it, and
    // lets a modal exec block it.
    QtFormSurface(const FormDescription& form, FormEvents& events, FormSurface* owner)
        : events_(events),
          defaultButton_(form.defaultButton),
          dialog_(new FormDialog(*this, owner != nullptr ? QtWindowOf(*owner) : nullptr)) {
        dialog_->setObjectName(QString::fromStdString(form.name));
        // Only a title bar, system menu and close box: no minimise, maximise or help button. The
        // fixed-size hint drops the sizing border on Windows.
        dialog_->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                Qt::MSWindowsFixedSizeDialogHint);
        dialog_->setWindowTitle(text::AnsiToQString(form.caption));
        dialog_->setFont(TahomaFont(form.font));
        // The client size in pixels: 6000 by 4500 twips gives 400 by 300.
        dialog_->setFixedSize(Twips(form.clientWidth), Twips(form.clientHeight));
        dialog_->setSizeGripEnabled(false);
        for (ControlId id = 0; id < static_cast<ControlId>(form.controls.size()); ++id) {
            widgets_.push_back(Make(form, id));
        }
        // The order is only worked out here; FirstShown applies it once the widgets exist on a
        // shown window.
        tabOrder_ = TabOrder(form);
    }

    // dialog_ is a QPointer, so if Qt already deleted the dialog as a child of its owner's dialog,
    // data() is null and the delete does nothing. Deleting the dialog deletes its widgets and
    // timers with it.
    ~QtFormSurface() override { delete dialog_.data(); }

    void SetCaption(const std::string& caption) override {
        dialog_->setWindowTitle(text::AnsiToQString(caption));
    }

    void SetText(ControlId control, const std::string& text) override {
        const QString shown = text::AnsiToQString(text);
        // qobject_cast gives null for other kinds. Only labels (the picture among them, being a
        // QLabel) and buttons take the text; lists, bars and lines ignore it.
        if (auto* label = qobject_cast<QLabel*>(Widget(control))) label->setText(shown);
        if (auto* button = qobject_cast<QPushButton*>(Widget(control))) button->setText(shown);
    }

    void SetEnabled(ControlId control, bool enabled) override { Widget(control)->setEnabled(enabled); }
    void SetVisible(ControlId control, bool visible) override { Widget(control)->setVisible(visible); }
    void SetFocus(ControlId control) override { Widget(control)->setFocus(Qt::OtherFocusReason); }
    void Repaint(ControlId control) override { Widget(control)->repaint(); }

    // The throwaway description keeps its default kind, kLabel, so PixelRect converts the values
    // as a plain rectangle.
    void Move(ControlId control, int left, int top, int width, int height) override {
        ControlDescription place;
        place.left = left;
        place.top = top;
        place.width = width;
        place.height = height;
        Widget(control)->setGeometry(PixelsOf(place));
    }

    bool TextFits(ControlId label, const std::string& text, int lines) override {
        QWidget* widget = Widget(label);
        // contentsRect leaves out the label's margins, so the width measured is the one the text
        // wraps in.
        return FitsInLines(text::AnsiToQString(text), widget->font(), widget->contentsRect().width(), lines);
    }

    void AddItem(ControlId list, const std::string& item) override {
        // List items are UTF-8, unlike every other text, which goes through the ANSI conversion.
        List(list)->addItem(QString::fromUtf8(item.data(), static_cast<qsizetype>(item.size())));
    }
    void ClearItems(ControlId list) override { List(list)->clear(); }

    // Bar and List cast without checking the kind; the caller passes the id of a control of that
    // kind.
    void SetBarValue(ControlId bar, float value) override { Bar(bar)->SetValue(value); }
    void SetBarBusy(ControlId bar, bool busy) override { Bar(bar)->SetBusy(busy); }

    void StartTimer(int timer, int intervalMilliseconds) override {
        // operator[] makes a null entry on the first start of a timer number; the QTimer made then
        // is kept and reused.
        QTimer*& qtimer = timers_[timer];
        if (qtimer == nullptr) {
            qtimer = new QTimer(dialog_);
            // The timer is the dialog's child and the connection's context is the dialog, so both
            // go with the dialog.
            QObject::connect(qtimer, &QTimer::timeout, dialog_, [this, timer] { events_.TimerFired(timer); });
        }
        // start() on a running QTimer restarts it with the new interval.
        qtimer->start(intervalMilliseconds);
    }

    void StopTimer(int timer) override {
        // Stopping a number never started does nothing.
        if (auto found = timers_.find(timer); found != timers_.end()) found->second->stop();
    }

    // The area is the owner's whole top-level frame, else the primary screen's free area; with
    // neither, the window is not moved. With an area 1920 wide from x 0 and a dialog 400 wide, the
    // dialog's left edge goes to 960 - 200 = 760.
    void Centre() override {
        QRect area;
        if (dialog_->parentWidget() != nullptr) {
            area = dialog_->parentWidget()->window()->frameGeometry();
        } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
            area = screen->availableGeometry();
        }
        if (area.isValid()) dialog_->move(area.center() - QPoint(dialog_->width() / 2, dialog_->height() / 2));
    }

    void Show() override { dialog_->show(); }

    void ShowModal() override {
        dialog_->setModal(true);
        // exec() runs a nested event loop and returns once the dialog is hidden.
        dialog_->exec();
    }

    // close() delivers the close event at once, so CloseRequested is asked before this returns, as
    // FormSurface allows.
    void CloseWindow() override { dialog_->close(); }
    bool IsVisible() const override { return dialog_->isVisible(); }
    // winId() makes the native window if Qt has not yet done so.
    std::intptr_t NativeHandle() const override { return static_cast<std::intptr_t>(dialog_->winId()); }

    QDialog* Dialog() const { return dialog_; }

    // The dialog's reports.
    bool CloseRequested() { return events_.CloseRequested(); }
    // Called from hideEvent only for hides the program itself causes.
    void Hidden() { events_.Closed(); }
    void Escape() { events_.KeyPressed(Key::kEscape); }

    // Tab goes through the controls left to right, top to bottom; the main button has
    // the first focus.
    void FirstShown() {
        // showEvent comes at every showing; the tab chain and the first focus are set on the first
        // only.
        if (shown_) return;
        shown_ = true;
        // Chaining pairs (a, b), (b, c)… puts each stop after the one before it.
        for (std::size_t i = 1; i < tabOrder_.size(); ++i) {
            QWidget::setTabOrder(Widget(tabOrder_[i - 1]), Widget(tabOrder_[i]));
        }
        // A disabled main button gets no focus, and Qt's own choice stands.
        if (defaultButton_ >= 0 && Widget(defaultButton_)->isEnabled()) {
            Widget(defaultButton_)->setFocus(Qt::OtherFocusReason);
        }
    }

private:
    // at() throws std::out_of_range for an id outside the table.
    QWidget* Widget(ControlId control) const { return widgets_.at(static_cast<std::size_t>(control)); }
    QListWidget* List(ControlId control) const { return static_cast<QListWidget*>(Widget(control)); }
    SingleProgressBar* Bar(ControlId control) const { return static_cast<SingleProgressBar*>(Widget(control)); }

    QWidget* Make(const FormDescription& form, ControlId id) {
        const ControlDescription& control = form.controls[static_cast<std::size_t>(id)];
        QWidget* widget = nullptr;
        switch (control.kind) {
            case ControlKind::kPicture: {
                auto* picture = new QLabel(dialog_);
                // The pixmap is drawn once, at the control's size from its description.
                picture->setPixmap(ProductPicture(Twips(control.width), Twips(control.height)));
                widget = picture;
                break;
            }
            case ControlKind::kLabel: {
                auto* label = new QLabel(text::AnsiToQString(control.text), dialog_);
                label->setFont(TahomaFont(control.font));
                label->setWordWrap(true);
                label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                widget = label;
                break;
            }
            case ControlKind::kButton: {
                auto* button = new QPushButton(text::AnsiToQString(control.text), dialog_);
                // Enter presses the button that has the focus, as on Windows.
                button->setAutoDefault(true);
                // The main button is the dialog's default: Enter presses it while no other
                // auto-default button has the focus.
                if (id == form.defaultButton) button->setDefault(true);
                // The id is captured by value, so each button reports its own row.
                QObject::connect(button, &QPushButton::clicked, dialog_, [this, id] { events_.Clicked(id); });
                widget = button;
                break;
            }
            case ControlKind::kListBox:
                widget = new QListWidget(dialog_);
                break;
            case ControlKind::kProgressBar:
                widget = new SingleProgressBar(dialog_);
                break;
            case ControlKind::kLine: {
                auto* line = new QFrame(dialog_);
                line->setFrameShape(QFrame::NoFrame);
                // With autoFillBackground the frame's whole rectangle is filled with its palette's
                // Window colour, which is set to the line's colour.
                line->setAutoFillBackground(true);
                QPalette palette = line->palette();
                palette.setColor(QPalette::Window, QColor(control.colour.red, control.colour.green, control.colour.blue));
                line->setPalette(palette);
                widget = line;
                break;
            }
        }
        widget->setObjectName(QString::fromStdString(control.name));
        widget->setGeometry(PixelsOf(control));
        // Lines are drawn on the window's background, below every control.
        if (control.kind == ControlKind::kLine) widget->lower();
        // A control described as hidden is still made, then hidden, so SetVisible can show it
        // later.
        if (!control.visible) widget->setVisible(false);
        return widget;
    }

    FormEvents& events_;
    ControlId defaultButton_;
    QPointer<FormDialog> dialog_;
    std::vector<QWidget*> widgets_;
    std::vector<ControlId> tabOrder_;
    std::map<int, QTimer*> timers_;
    bool shown_ = false;
};

void FormDialog::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window open. Otherwise QDialog's handler hides it, and
    // hideEvent then reports Closed.
    if (!surface_.CloseRequested()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void FormDialog::showEvent(QShowEvent* event) {
    surface_.FirstShown();
    QDialog::showEvent(event);
}

void FormDialog::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // Spontaneous hides, which come from the window system, are not reported as a close.
    if (!event->spontaneous()) surface_.Hidden();
}

// QDialog turns Escape into reject(), which would close the window. The key is accepted here, and
// the logic is only told about it.
void FormDialog::keyPressEvent(QKeyEvent* event) {
    // Escape closes no described window by itself.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        surface_.Escape();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace

// The product's picture: a blue tile with a white quill over a paper line.
QPixmap ProductPicture(int width, int height) {
    // The picture is drawn on a 64-by-64 grid, scaled to the largest centred square. For 96 by 64
    // pixels, side is 64, the offset is 16 across and 0 down, and the scale is 1.
    const int side = std::min(width, height);
    QPixmap picture(width, height);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate((width - side) / 2.0, (height - side) / 2.0);
    painter.scale(side / 64.0, side / 64.0);

    // A diagonal gradient from the top-left to the bottom-right corner of the grid.
    QLinearGradient tile(0, 0, 64, 64);
    tile.setColorAt(0, QColor(0x3A, 0x7B, 0xD5));
    tile.setColorAt(1, QColor(0x12, 0x3C, 0x7A));
    painter.setPen(Qt::NoPen);
    painter.setBrush(tile);
    painter.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);

    // The paper line near the bottom edge, with round ends.
    painter.setPen(QPen(QColor(0xF2, 0xC1, 0x4E), 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(12, 52), QPointF(52, 52));

    // Two cubic curves, out to the tip and back, closed into the white feather.
    QPainterPath quill;
    quill.moveTo(16, 48);
    quill.cubicTo(22, 30, 36, 14, 54, 8);
    quill.cubicTo(50, 24, 38, 40, 20, 46);
    quill.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPath(quill);
    // The shaft drawn over the feather in the tile's dark blue.
    painter.setPen(QPen(QColor(0x12, 0x3C, 0x7A), 1.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(17, 47), QPointF(46, 18));
    return picture;
}

// The font files are added on the first call; each call returns a new QFont.
QFont TahomaFont(const Font& font) {
    LoadTahomaOnce();
    QFont tahoma("Tahoma");
    tahoma.setPointSizeF(font.points);
    tahoma.setBold(font.bold);
    return tahoma;
}

// Each line is laid out width pixels wide. Words break anywhere when one is longer than the line,
// so such a word takes extra lines.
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

// The cast holds for surfaces made by this file's Create, which makes only QtFormSurface.
QWidget* QtWindowOf(FormSurface& surface) { return static_cast<QtFormSurface&>(surface).Dialog(); }

std::unique_ptr<FormSurface> FormSurface::Create(const FormDescription& form, FormEvents& events,
                                                 FormSurface* owner) {
    return std::make_unique<QtFormSurface>(form, events, owner);
}

}  // namespace relaydesk::forms
