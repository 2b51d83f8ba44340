#include "tests/display/DisplaySupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "wizard/FormLook.h"

namespace relaydesk::display {
namespace {

int Grey(QRgb pixel) { return qGray(pixel); }

// The window's background grey: the most common grey level of the picture's top row,
// where hardly anything but the background lies.
int BackgroundGrey(const QImage& picture) {
    int counts[256] = {};
    for (int x = 0; x < picture.width(); ++x) ++counts[Grey(picture.pixel(x, 0))];
    return static_cast<int>(std::max_element(std::begin(counts), std::end(counts)) - std::begin(counts));
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

}  // namespace

QRect DesignRect(int left, int top, int width, int height) {
    return QRect(wizard::Twips(left), wizard::Twips(top), wizard::Twips(width), wizard::Twips(height));
}

QSize DesignSize(int width, int height) { return QSize(wizard::Twips(width), wizard::Twips(height)); }

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    return true;
}

std::string Xdotool(const QStringList& arguments) {
    QProcess xdotool;
    xdotool.start("xdotool", arguments);
    if (!xdotool.waitForFinished(10000)) {
        xdotool.kill();
        xdotool.waitForFinished();
    }
    return QString::fromLocal8Bit(xdotool.readAllStandardOutput()).trimmed().toStdString();
}

std::optional<unsigned long> FindProgramWindow(pid_t pid, const std::string& captionPattern) {
    const std::string found = Xdotool({"search", "--all", "--onlyvisible", "--pid", QString::number(pid), "--name",
                                       QString::fromStdString(captionPattern)});
    if (found.empty()) return std::nullopt;
    // Windows are listed bottom to top: the newest, on top, comes last.
    const std::size_t lastLine = found.find_last_of('\n');
    return std::stoul(found.substr(lastLine == std::string::npos ? 0 : lastLine + 1));
}

QImage Picture(unsigned long window) {
    return QGuiApplication::primaryScreen()->grabWindow(window).toImage().convertToFormat(QImage::Format_RGB32);
}

ClientWindow Client(unsigned long window, QSize designClient) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(x11->connection(), xcb_get_geometry(x11->connection(), window), nullptr);
    ClientWindow found{window, QRect(QPoint(0, 0), designClient)};
    if (geometry != nullptr && geometry->width >= designClient.width() && geometry->height >= designClient.height()) {
        const int border = (geometry->width - designClient.width()) / 2;
        found.client.moveTopLeft(QPoint(border, geometry->height - designClient.height() - border));
    }
    std::free(geometry);
    return found;
}

QImage Picture(const ClientWindow& window) {
    const QImage whole = Picture(window.id);
    return whole.isNull() ? whole : whole.copy(window.client);
}

void ClickAt(const ClientWindow& window, QPoint point) { ClickAt(window.id, point + window.client.topLeft()); }

std::string SavePicture(const QImage& picture, const std::string& name) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QString testName = QString::fromStdString(std::string(test->test_suite_name()) + "." + test->name());
    const QString folder = QString(RELAYDESK_PICTURES) + "/" + testName.replace('/', '_');
    QDir().mkpath(folder);
    const QString path = folder + "/" + QString::fromStdString(name) + ".png";
    picture.save(path);
    return path.toStdString();
}

void ClickAt(unsigned long window, QPoint point) {
    Xdotool({"mousemove", "--window", QString::number(window), QString::number(point.x()),
             QString::number(point.y()), "click", "1"});
}

void PressKey(const char* key) { Xdotool({"key", key}); }

void PressKeyOn(unsigned long window, const char* key) {
    Xdotool({"windowfocus", "--sync", QString::number(window), "key", key});
}

void PressCloseBox(unsigned long window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11->connection();
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window);
    event.type = Atom(connection, "WM_PROTOCOLS");
    event.data.data32[0] = Atom(connection, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, static_cast<xcb_window_t>(window), XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
}

bool Activate(QWidget* window) {
    window->raise();
    window->activateWindow();
    return WaitUntil([window] { return window->isActiveWindow(); }, 5s);
}

double BlackShare(const QImage& picture) {
    if (picture.isNull()) return 1;
    long black = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) black += Grey(picture.pixel(x, y)) < 16 ? 1 : 0;
    }
    return static_cast<double>(black) / (static_cast<double>(picture.width()) * picture.height());
}

QImage PaintedPicture(unsigned long window, std::chrono::milliseconds limit) {
    QImage picture;
    WaitUntil(
        [&] {
            picture = Picture(window);
            return BlackShare(picture) < 0.02;
        },
        limit);
    return picture;
}

BarReading ReadBar(const QImage& picture, const QRect& bar) {
    BarReading reading;
    if (!picture.rect().contains(bar)) return reading;
    const int background = BackgroundGrey(picture);
    // The outline is darker than the window around it; the corners may be rounded off.
    auto drawn = [&](int x, int y) { return Grey(picture.pixel(x, y)) < background - 40; };
    bool frame = true;
    for (int x = bar.left() + 2; x <= bar.right() - 2; ++x) {
        frame = frame && drawn(x, bar.top()) && drawn(x, bar.bottom());
    }
    for (int y = bar.top() + 2; y <= bar.bottom() - 2; ++y) {
        frame = frame && drawn(bar.left(), y) && drawn(bar.right(), y);
    }
    reading.frame = frame;
    // The filled part is the highlight colour (blue), across the bar's middle row; it
    // starts at the bar's left edge (Qt) or inside its one-pixel frame (Windows).
    const int middle = bar.top() + bar.height() / 2;
    const auto blue = [&](int x) {
        const QRgb pixel = picture.pixel(x, middle);
        return qBlue(pixel) >= qRed(pixel) + 60;
    };
    int start = bar.left();
    while (start < bar.left() + 2 && !blue(start)) ++start;
    int columns = 0;
    for (int x = start; x <= bar.right(); ++x) {
        if (!blue(x)) break;
        ++columns;
    }
    reading.filledColumns = columns;
    reading.share = static_cast<double>(columns) / bar.width();
    return reading;
}

QRect InkBounds(const QImage& picture, const QRect& area) {
    const int background = BackgroundGrey(picture);
    QRect ink;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (Grey(picture.pixel(x, y)) < background - 96) ink |= QRect(x - area.left(), y - area.top(), 1, 1);
        }
    }
    return ink;
}

int DifferingPixels(const QImage& a, const QImage& b, const QRect& area) {
    int differing = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            differing += std::abs(Grey(a.pixel(x, y)) - Grey(b.pixel(x, y))) > 64 ? 1 : 0;
        }
    }
    return differing;
}

}  // namespace relaydesk::display
