// The relaydesk program: builds the Qt application and the application object, hands
// the command line's arguments to Main and runs until the last window has closed.
#include <QApplication>

#include <string>

#include "platform/files/Files.h"
#include "platform/registry/Registry.h"
#include "platform/ui/QtUserInterface.h"
#include "startup/Application.h"
#include "startup/Main.h"
#include "startup/app/FirstWindows.h"

int main(int argc, char** argv) {
    using namespace relaydesk;

    // The argument part of the command line as the words were given, joined by single
    // spaces (an empty argument gives an empty word). Taken before Qt removes its own.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }

    QApplication qt(argc, argv);
    ui::QtUserInterface ui;
    registry::RegistryStore store(registry::DefaultRegistryDirectory());
    Application app(store, ui, files::ExecutableDirectory());
    app.CommandLine = commandLine;

    auto windows = MakeFirstWindows(app);
    Main(app, *windows);
    return qt.exec();
}
