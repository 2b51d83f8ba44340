// The relaydesk program: starts the system's toolkit and the application object, hands
// the command line's arguments to Main and runs until the last window has closed.
#include <string>

#include "platform/files/Files.h"
#include "platform/forms/FormSurface.h"
#include "platform/process/ArgumentPart.h"
#include "platform/registry/Registry.h"
#include "startup/Application.h"
#include "startup/CommandLine.h"
#include "startup/Main.h"
#include "startup/app/FirstWindows.h"

int main(int argc, char** argv) {
    using namespace relaydesk;

    // Taken before the toolkit removes the arguments it knows.
    std::string commandLine = process::ArgumentPart(argc, argv);

    const std::unique_ptr<forms::FormToolkit> toolkit = forms::FormToolkit::Start(argc, argv);
    registry::RegistryStore store(registry::DefaultRegistryDirectory());
    Application app(store, toolkit->UI(), files::ExecutableDirectory());
    app.CommandLine = commandLine;

    // A second wizard in the same folder would write and rename the first one's
    // downloads: it says so and ends.
    const std::unique_ptr<files::FolderLock> folder = LockProgramDirectory(app);
    if (!folder) return 1;

    auto windows = MakeFirstWindows(app);
    return toolkit->Run([&app, &windows] { Main(app, *windows); });
}
