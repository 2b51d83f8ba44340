#include "platform/help/ViewerHelpEngine.h"
#include "platform/help/SystemHelpEngine.h"

#include <QWidget>
#include <filesystem>

#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "platform/ui/WindowHandle.h"
#include "viewer/HelpViewer.h"
#include "viewer/TextDecoding.h"
#include "viewer/TextPopup.h"
#include "viewer/ViewerSystemMenu.h"

namespace relaydesk::helpengine {

using namespace relaydesk::viewer;

namespace {

std::string CanonicalPath(const std::string& path) {
    std::error_code ignored;
    auto canonical = std::filesystem::weakly_canonical(path, ignored);
    return canonical.empty() ? path : canonical.string();
}

// The engine's texts are ANSI; the viewer's are UTF-8.
std::string TextAt(HelpData data) { return ArgumentToUtf8(reinterpret_cast<const char*>(data)); }

std::string TextOrEmpty(const char* text) { return text == nullptr ? std::string() : ArgumentToUtf8(text); }

}  // namespace

ViewerHelpEngine::ViewerHelpEngine(ui::UserInterface& ui)
    : ui_(ui), ownSettings_(std::make_unique<registry::RegistryStore>(registry::DefaultRegistryDirectory())) {
    services_.settings = ownSettings_.get();
    services_.openUrl = [](const std::string& url) { return process::ShellOpenUrl(url); };
}

ViewerHelpEngine::ViewerHelpEngine(ui::UserInterface& ui, ViewerServices services)
    : ui_(ui), services_(std::move(services)) {}

std::shared_ptr<viewer::HelpCatalogue> ViewerHelpEngine::OpenCatalogue(const std::string& path) {
    auto archive = viewer::ChmArchive::Open(path);
    if (!archive) {
        ui_.MessageBox("The help file " + path + " cannot be opened: it is damaged or is not a help file.",
                       ui::kOkOnly + ui::kExclamation, "HTML Help");
        return nullptr;
    }
    return std::make_shared<viewer::HelpCatalogue>(std::move(archive));
}

ViewerHelpEngine::~ViewerHelpEngine() { CloseAll(); }

WindowHandle ViewerHelpEngine::HandleOf(HelpViewer* viewer) {
    return static_cast<WindowHandle>(ui::HandleOf(viewer));
}

HelpViewer* ViewerHelpEngine::Viewer(WindowHandle handle) const {
    for (HelpViewer* viewer : Viewers()) {
        if (handle != 0 && HandleOf(viewer) == handle) return viewer;
    }
    return nullptr;
}

std::vector<HelpViewer*> ViewerHelpEngine::Viewers() const {
    std::vector<HelpViewer*> open;
    for (const auto& viewer : viewers_) {
        if (viewer) open.push_back(viewer.data());
    }
    return open;
}

void ViewerHelpEngine::CloseAll() {
    auto open = Viewers();
    viewers_.clear();
    for (HelpViewer* viewer : open) delete viewer;
}

HelpViewer* ViewerHelpEngine::ViewerFor(const HelpFileArgument& file, const std::string& window,
                                        WindowHandle owner) {
    std::string path = CanonicalPath(file.path);
    for (HelpViewer* viewer : Viewers()) {
        if (viewer->catalogue().archive().path() == path && SameName(viewer->windowName(), window)) {
            // Brought back as the user left it, but never minimised.
            viewer->setWindowState(viewer->windowState() & ~Qt::WindowMinimized);
            viewer->show();
            viewer->raise();
            viewer->activateWindow();
            return viewer;
        }
    }
    auto catalogue = OpenCatalogue(path);
    if (!catalogue) return nullptr;
    QWidget* parent = ui::WindowOf(static_cast<ui::WindowHandle>(owner));
    auto* viewer = new HelpViewer(std::move(catalogue), window, services_, parent);
    viewers_.emplace_back(viewer);
    AddJumpToUrlItem(viewer);
    viewer->show();
    return viewer;
}

WindowHandle ViewerHelpEngine::ShowTopicIn(HelpViewer* viewer, const std::string& topic) {
    if (viewer == nullptr) return 0;
    if (topic.empty()) {
        viewer->ShowDefaultTopicIfBlank();
    } else {
        viewer->ShowTopic(topic);
    }
    return HandleOf(viewer);
}

WindowHandle ViewerHelpEngine::HtmlHelpA(WindowHandle owner, const char* file, std::uint32_t command,
                                         HelpData data) {
    if (command == HH_CLOSE_ALL) {
        CloseAll();
        return 0;
    }
    if (command == HH_DISPLAY_TEXT_POPUP) return DisplayTextPopup(owner, file, reinterpret_cast<const HH_POPUP*>(data));
    if (file == nullptr || *file == '\0') return 0;
    HelpFileArgument argument = ParseFileArgument(file);
    argument.topic = ArgumentToUtf8(argument.topic);

    switch (command) {
        case HH_DISPLAY_TOPIC: {
            std::string topic = data != 0 ? TextAt(data) : argument.topic;
            return ShowTopicIn(ViewerFor(argument, argument.window, owner), topic);
        }
        case HH_DISPLAY_TOC:
        case HH_DISPLAY_INDEX: {
            HelpViewer* viewer = ViewerFor(argument, argument.window, owner);
            if (viewer == nullptr) return 0;
            if (command == HH_DISPLAY_TOC) {
                viewer->ShowTab(HelpViewer::Tab::Contents);
                return ShowTopicIn(viewer, data != 0 ? TextAt(data) : argument.topic);
            }
            viewer->ShowIndex(data != 0 ? TextAt(data) : "");
            return ShowTopicIn(viewer, argument.topic);
        }
        case HH_DISPLAY_SEARCH: {
            HelpViewer* viewer = ViewerFor(argument, argument.window, owner);
            if (viewer == nullptr) return 0;
            const auto* query = reinterpret_cast<const HH_FTS_QUERY*>(data);
            viewer->ShowSearch(query != nullptr ? TextOrEmpty(query->pszSearchQuery) : "",
                               query != nullptr && query->fExecute != 0);
            return ShowTopicIn(viewer, argument.topic);
        }
        case HH_HELP_CONTEXT: {
            auto catalogue = OpenCatalogue(CanonicalPath(argument.path));
            if (!catalogue) return 0;
            auto topic = catalogue->archive().TopicForContext(static_cast<std::uint32_t>(data));
            if (!topic) return 0;
            return ShowTopicIn(ViewerFor(argument, argument.window, owner), *topic);
        }
        case HH_KEYWORD_LOOKUP:
        case HH_ALINK_LOOKUP:
            return Lookup(argument, owner, command, reinterpret_cast<const HH_AKLINK*>(data));
        default:
            return 0;
    }
}

WindowHandle ViewerHelpEngine::Lookup(const HelpFileArgument& file, WindowHandle owner, std::uint32_t command,
                                      const HH_AKLINK* link) {
    if (link == nullptr) return 0;
    std::string window = link->pszWindow != nullptr ? link->pszWindow : file.window;
    std::string names = TextOrEmpty(link->pszKeywords);

    // Look in an open viewer's catalogue when there is one, else in the file itself.
    HelpViewer* open = nullptr;
    std::string path = CanonicalPath(file.path);
    for (HelpViewer* viewer : Viewers()) {
        if (viewer->catalogue().archive().path() == path && SameName(viewer->windowName(), window)) open = viewer;
    }
    std::shared_ptr<HelpCatalogue> ownCatalogue;
    HelpCatalogue* catalogue = open != nullptr ? &open->catalogue() : nullptr;
    if (catalogue == nullptr) {
        ownCatalogue = OpenCatalogue(path);
        if (!ownCatalogue) return 0;
        catalogue = ownCatalogue.get();
    }
    auto found = command == HH_KEYWORD_LOOKUP ? catalogue->FindKeywords(names) : catalogue->FindALinks(names);

    if (!found.empty()) return ShowTopicIn(ViewerFor(file, window, owner), found.front());
    if (link->pszUrl != nullptr) return ShowTopicIn(ViewerFor(file, window, owner), TextOrEmpty(link->pszUrl));
    if (link->fIndexOnFail != 0) {
        HelpViewer* viewer = ViewerFor(file, window, owner);
        if (viewer == nullptr) return 0;
        auto first = SplitNames(names);
        viewer->ShowIndex(first.empty() ? "" : first.front());
        return ShowTopicIn(viewer, "");
    }
    if (link->pszMsgText != nullptr) {
        ui_.MessageBox(link->pszMsgText, ui::kOkOnly + ui::kExclamation, TextOrEmpty(link->pszMsgTitle));
    }
    return 0;
}

std::unique_ptr<HelpEngine> MakeSystemHelpEngine(ui::UserInterface& ui) { return std::make_unique<ViewerHelpEngine>(ui); }

}  // namespace relaydesk::helpengine
