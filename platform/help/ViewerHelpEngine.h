#pragma once
// The help engine of this platform: it shows help files in the program's own viewer
// windows (HelpViewer). One viewer is kept per help file and window type; a command
// for a file and window type that already has one uses it again.
//
// Commands understood: HH_DISPLAY_TOPIC, HH_DISPLAY_TOC, HH_DISPLAY_INDEX,
// HH_DISPLAY_SEARCH, HH_HELP_CONTEXT, HH_KEYWORD_LOOKUP, HH_ALINK_LOOKUP,
// HH_DISPLAY_TEXT_POPUP (TextPopup.h) and HH_CLOSE_ALL. Each viewer window's system
// menu carries the "Jump to URL..." command (ViewerSystemMenu.h). Any other command, a file that cannot be opened as a help file, or a
// context number the file does not map answers 0 and opens nothing.
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "platform/help/HelpEngine.h"
#include "platform/ui/UserInterface.h"
#include "viewer/HelpFileArgument.h"
#include "viewer/HelpViewer.h"

namespace relaydesk::helpengine {

using viewer::HelpFileArgument;
using viewer::HelpViewer;
using viewer::ViewerServices;

class ViewerHelpEngine : public HelpEngine {
public:
    // Look-ups that find nothing, and files that cannot be opened, show their message
    // through `ui`. The viewers remember their places in the settings store of the
    // usual location and open web and mail links through the platform's shell.
    explicit ViewerHelpEngine(ui::UserInterface& ui);
    // The same with the viewers' services given.
    ViewerHelpEngine(ui::UserInterface& ui, ViewerServices services);
    ~ViewerHelpEngine() override;
    ViewerHelpEngine(const ViewerHelpEngine&) = delete;
    ViewerHelpEngine& operator=(const ViewerHelpEngine&) = delete;

    WindowHandle HtmlHelpA(WindowHandle owner, const char* file, std::uint32_t command, HelpData data) override;

    // The open viewer with this handle; null when there is none.
    HelpViewer* Viewer(WindowHandle handle) const;
    std::vector<HelpViewer*> Viewers() const;
    static WindowHandle HandleOf(HelpViewer* viewer);

private:
    // The viewer for the file and window type, opened when there is none yet (shown,
    // owned by `owner` when that names a window); null when the file cannot be opened.
    HelpViewer* ViewerFor(const HelpFileArgument& file, const std::string& window, WindowHandle owner);
    WindowHandle ShowTopicIn(HelpViewer* viewer, const std::string& topic);
    WindowHandle Lookup(const HelpFileArgument& file, WindowHandle owner, std::uint32_t command,
                        const HH_AKLINK* link);
    void CloseAll();

    // The help file's catalogue, or a message and null when it cannot be opened.
    std::shared_ptr<viewer::HelpCatalogue> OpenCatalogue(const std::string& path);

    ui::UserInterface& ui_;
    std::unique_ptr<registry::RegistryStore> ownSettings_;
    ViewerServices services_;
    std::vector<QPointer<HelpViewer>> viewers_;
};

}  // namespace relaydesk::helpengine
