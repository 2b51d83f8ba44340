// relaydesk-hh FILE.chm[::/topic.htm][>window]: opens the help viewer on a help file,
// at its default topic or at the topic named, and runs until its last window closes.
// Exit status: 0 after the viewer was closed, 1 when the file could not be opened,
// 2 for a wrong command line.
#include <QApplication>
#include <cstdio>
#include <string>

#include "platform/files/Files.h"
#include "platform/help/ViewerHelpEngine.h"
#include "platform/ui/QtUserInterface.h"
#include "viewer/HelpFileArgument.h"

int main(int argc, char** argv) {
    using namespace relaydesk;
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 2 || arguments[1].startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr, "usage: relaydesk-hh FILE.chm[::/topic.htm]\n");
        return 2;
    }
    // The path goes to the file system as the command line spells it.
    const std::string argument = argv[1];
    const viewer::HelpFileArgument parsed = viewer::ParseFileArgument(argument);
    if (!files::FindFile(parsed.path)) {
        std::fprintf(stderr, "relaydesk-hh: %s does not exist\n", argv[1]);
        return 1;
    }
    ui::QtUserInterface ui;
    helpengine::ViewerHelpEngine engine(ui);
    if (engine.HtmlHelpA(0, argument.c_str(), helpengine::HH_DISPLAY_TOPIC, 0) == 0) {
        std::fprintf(stderr, "relaydesk-hh: %s cannot be opened\n", argv[1]);
        return 1;
    }
    return QApplication::exec();
}
