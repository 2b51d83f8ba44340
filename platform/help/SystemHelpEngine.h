#pragma once
// The help engine a program shows its help files with: the HTML Help control on
// Windows, the help viewer on Linux.
#include <memory>

#include "platform/help/HelpEngine.h"

namespace relaydesk::ui {
class UserInterface;
}

namespace relaydesk::helpengine {

// `ui`: the program's user interface (the viewer's boxes and pointer); it must outlive
// the engine.
std::unique_ptr<HelpEngine> MakeSystemHelpEngine(ui::UserInterface& ui);

}  // namespace relaydesk::helpengine
