// viewer_bench FILE.chm WORD: opens the help viewer on the file through the help
// engine, as the wizard does, waits until its window is on the display, then searches
// for WORD. Prints the milliseconds from the program's start to the window, from the
// window to the search's first result, and how many topics were found.
#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QWindow>
#include <cstdio>

#include "platform/help/ViewerHelpEngine.h"
#include "platform/ui/QtUserInterface.h"
#include "viewer/HelpViewer.h"

int main(int argc, char** argv) {
    using namespace relaydesk;
    QElapsedTimer clock;
    clock.start();
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: viewer_bench FILE.chm WORD\n");
        return 2;
    }
    ui::QtUserInterface ui;
    helpengine::ViewerHelpEngine engine(ui);
    viewer::HelpViewer* viewer = engine.Viewer(engine.HtmlHelpA(0, argv[1], helpengine::HH_DISPLAY_TOC, 0));
    if (viewer == nullptr) return 1;
    while (viewer->windowHandle() == nullptr || !viewer->windowHandle()->isExposed()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QApplication::processEvents();
    const qint64 window = clock.elapsed();
    viewer->ShowSearch(argv[2], true);
    const qint64 search = clock.elapsed() - window;
    std::printf("window_ms %lld\nsearch_ms %lld\nresults %d\n", static_cast<long long>(window),
                static_cast<long long>(search), viewer->searchResults()->count());
    return viewer->searchResults()->count() > 0 ? 0 : 1;
}
