// The relaydesk program: builds the Qt application and the application object, hands
// the command line's arguments to Main and runs until the last window has closed.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <string>

#include "platform/files/Files.h"
#include "platform/process/ArgumentPart.h"
#include "platform/registry/Registry.h"
#include "platform/ui/QtUserInterface.h"
#include "startup/Application.h"
#include "startup/CommandLine.h"
#include "startup/Main.h"
#include "startup/app/FirstWindows.h"

int main(int argc, char** argv) {
    using namespace relaydesk;

    // Taken before Qt removes the arguments it knows.
    std::string commandLine = process::ArgumentPart(argc, argv);

    QApplication qt(argc, argv);
    ui::QtUserInterface ui;
    registry::RegistryStore store(registry::DefaultRegistryDirectory());
    Application app(store, ui, files::ExecutableDirectory());
    app.CommandLine = commandLine;

    // A second wizard in the same folder would write and rename the first one's
    // downloads: it says so and ends.
    const std::unique_ptr<files::FolderLock> folder = LockProgramDirectory(app);
    if (!folder) return 1;

    auto windows = MakeFirstWindows(app);
    // Main runs from the event loop, not before it: the first window's load handler
    // waits for the file list with the loop running, and a Close there must end the
    // program as it does later on. Closing the last window ends only a running loop;
    // before it runs, the program would go on with no window left. Should Main leave
    // no window open at all, the loop ends at once as well.
    QTimer::singleShot(0, &qt, [&qt, &app, &windows] {
        Main(app, *windows);
        const QWidgetList open = QApplication::topLevelWidgets();
        if (std::none_of(open.begin(), open.end(), [](QWidget* w) { return w->isVisible(); })) qt.quit();
    });
    return qt.exec();
}
