#pragma once
// The help engine of Windows: every command goes to HtmlHelpA of the system's HTML Help
// control (hhctrl.ocx), loaded when the first command comes. Its windows belong to the
// control and live on after the engine. Where the control cannot be loaded, every
// command answers 0 and opens nothing.
#include "platform/help/HelpEngine.h"

namespace relaydesk::helpengine {

class HtmlHelpEngine : public HelpEngine {
public:
    WindowHandle HtmlHelpA(WindowHandle owner, const char* file, std::uint32_t command, HelpData data) override;
};

}  // namespace relaydesk::helpengine
