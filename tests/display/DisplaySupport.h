#pragma once
// What the display tests do on the X server: find a program's windows, take pictures of
// them, press their buttons and keys the way a user does (through the X server), and
// read what a picture shows (a progress bar, the ink of a text, a painted window).
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace relaydesk::display {

using namespace std::chrono_literals;

// A control's place in its window, from its design measures in twips.
QRect DesignRect(int left, int top, int width, int height);
// A window's client size, from its design measures in twips.
QSize DesignSize(int width, int height);

// Runs the event loop of this process until `condition` holds or `limit` has passed;
// returns whether it holds.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);

// Runs xdotool with the arguments and returns what it printed, trimmed.
std::string Xdotool(const QStringList& arguments);

// The visible window of process `pid` whose caption matches the regular expression.
std::optional<unsigned long> FindProgramWindow(pid_t pid, const std::string& captionPattern);

// A picture of the window as the X server shows it now (its client area).
QImage Picture(unsigned long window);

// A program's window and where its client area lies in the X window. A Qt window's X
// window is its client area; so is a Wine window with a caption (the window manager's
// part, drawn by none here), but Wine draws the frame of a window without one inside
// its X window.
struct ClientWindow {
    unsigned long id = 0;
    QRect client;  // in the X window's coordinates
};
// The window whose client area has the size `designClient`: its borders taken as
// equally wide left, right and below, the rest of the height above (a caption).
ClientWindow Client(unsigned long window, QSize designClient);
// The client area's picture, and a click at a point of the client area.
QImage Picture(const ClientWindow& window);
void ClickAt(const ClientWindow& window, QPoint point);

// Saves a picture as PICTURES/TEST/NAME.png, where it can be looked at after the run;
// returns the path.
std::string SavePicture(const QImage& picture, const std::string& name);

// A click of the left button at a point of the window (pointer moved there first).
void ClickAt(unsigned long window, QPoint point);
// A key pressed and released on the window that has the keyboard focus ("Return").
void PressKey(const char* key);
// The same on `window`, once the X server has given it the keyboard focus.
void PressKeyOn(unsigned long window, const char* key);
// What the close box of a window manager does: asks the window to close
// (WM_DELETE_WINDOW).
void PressCloseBox(unsigned long window);

// Gives a window of this process the keyboard focus of the X server and waits until
// the window knows it is active.
bool Activate(QWidget* window);

// The share of a picture's pixels that are black: an X window that was never painted
// shows black.
double BlackShare(const QImage& picture);

// A picture of the window once it is painted (no black in it), or the last one taken
// when it is not within `limit`.
QImage PaintedPicture(unsigned long window, std::chrono::milliseconds limit = std::chrono::seconds(5));

// A progress bar as a picture shows it.
struct BarReading {
    bool frame = false;     // its outline is drawn on all four sides
    int filledColumns = 0;  // columns of the filled part, counted from the bar's left edge
    double share = 0;       // filledColumns / the bar's width
};
BarReading ReadBar(const QImage& picture, const QRect& bar);

// The smallest rectangle (in `area`'s coordinates) holding every pixel of `area` that
// is clearly darker than the window's background: the ink of a text. Empty: none.
QRect InkBounds(const QImage& picture, const QRect& area);

// The number of pixels inside `area` of both pictures whose grey levels differ by more
// than a quarter of the range.
int DifferingPixels(const QImage& a, const QImage& b, const QRect& area);

}  // namespace relaydesk::display
