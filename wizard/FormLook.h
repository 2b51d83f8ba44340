#pragma once
// The look every wizard window shares: the caption, a fixed border without minimise and
// maximise buttons, the product picture, Tahoma texts, grey separator lines and a row
// of buttons, all placed from their design measures in twips (15 twips a pixel).
#include <QDialog>
#include <QProgressBar>
#include <QColor>
#include <QFont>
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

// The progress bar with a single-precision value between Min 0 and Max 100; the widget
// shows it in tenths of a percent. That is finer than the bar's pixels, and every
// step the widget is given costs it a weighing of whether to repaint, so it is not
// given finer ones.
class SingleProgressBar : public QProgressBar {
public:
    static constexpr int kSteps = 1000;
    // The bar shows a new value within this time; it is drawn at most this often.
    static constexpr int kPaintIntervalMilliseconds = 40;

    explicit SingleProgressBar(QWidget* parent);
    float Value() const { return value_; }
    void SetValue(float value);

private:
    float value_ = 0;
    QTimer* paintTimer_;
};

// Base of the six windows: builds the frame and places the controls. Each control
// gets its design name as object name (a control array element as Name_Index).
class WizardForm : public QDialog {
public:
    // name: the window's name; owner: the window this one belongs to (the download
    // window's caller), or none.
    WizardForm(const char* name, int clientWidthTwips, int clientHeightTwips, QWidget* owner = nullptr);

protected:
    QLabel* AddPicture(const char* name, int left, int top, int width, int height);
    QLabel* AddLabel(const char* name, const char* text, const QFont& font, int left, int top, int width,
                     int height);
    QPushButton* AddButton(const char* name, const char* text, int left, int top, int width, int height);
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
};

}  // namespace relaydesk::wizard
