#pragma once
// The system menu of a help viewer window: the standard items, then the viewer's
// "Jump to URL..." command (identifier 61439), which asks for a topic of the help file
// and shows it.

namespace relaydesk::viewer {

class HelpViewer;

inline constexpr unsigned kJumpToUrlCommand = 61439;

void AddJumpToUrlItem(HelpViewer* viewer);

}  // namespace relaydesk::viewer
