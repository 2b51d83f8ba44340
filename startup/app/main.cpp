// The relaydesk program: builds the Qt application and the application object, hands
// the command line's arguments to Main and runs until the last window has closed.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <string>

#include "platform/files/Files.h"
#include "platform/registry/Registry.h"
#include "platform/ui/QtUserInterface.h"
#include "startup/Application.h"
#include "startup/CommandLine.h"
#include "startup/Main.h"
#include "startup/app/FirstWindows.h"

int main(int argc, char** argv) {
    using namespace relaydesk;

    // Taken before Qt removes the arguments it knows.
    std::string commandLine = ArgumentPart(argc, argv);

    QApplication qt(argc, argv);
    ui::QtUserInterface ui;
    registry::RegistryStore store(registry::DefaultRegistryDirectory());
    Application app(store, ui, files::ExecutableDirectory());
    app.CommandLine = commandLine;

    auto windows = MakeFirstWindows(app);
    Main(app, *windows);
    // Main may leave no window open (the first window was closed while its list request
    // ran): then no last window will close to end the event loop, so it ends at once.
    QTimer::singleShot(0, &qt, [&qt] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        if (std::none_of(windows.begin(), windows.end(), [](QWidget* w) { return w->isVisible(); })) qt.quit();
    });
    return qt.exec();
}
