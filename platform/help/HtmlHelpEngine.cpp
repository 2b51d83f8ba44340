#include "platform/help/HtmlHelpEngine.h"
#include "platform/help/SystemHelpEngine.h"

#include <cstddef>

#include <windows.h>

#include <htmlhelp.h>

namespace relaydesk::helpengine {
namespace {

// The structures of HelpEngine.h are handed to the control as they are: they must be
// laid out as the control's own.
#define RELAYDESK_SAME_FIELD(ours, theirs, field) \
    static_assert(offsetof(ours, field) == offsetof(theirs, field), #ours "::" #field)
static_assert(sizeof(helpengine::HH_AKLINK) == sizeof(::HH_AKLINK));
RELAYDESK_SAME_FIELD(helpengine::HH_AKLINK, ::HH_AKLINK, pszKeywords);
RELAYDESK_SAME_FIELD(helpengine::HH_AKLINK, ::HH_AKLINK, pszWindow);
RELAYDESK_SAME_FIELD(helpengine::HH_AKLINK, ::HH_AKLINK, fIndexOnFail);
static_assert(sizeof(helpengine::HH_FTS_QUERY) == sizeof(::HH_FTS_QUERY));
RELAYDESK_SAME_FIELD(helpengine::HH_FTS_QUERY, ::HH_FTS_QUERY, pszSearchQuery);
RELAYDESK_SAME_FIELD(helpengine::HH_FTS_QUERY, ::HH_FTS_QUERY, iProximity);
RELAYDESK_SAME_FIELD(helpengine::HH_FTS_QUERY, ::HH_FTS_QUERY, pszWindow);
static_assert(sizeof(helpengine::HH_POPUP) == sizeof(::HH_POPUP));
RELAYDESK_SAME_FIELD(helpengine::HH_POPUP, ::HH_POPUP, hinst);
RELAYDESK_SAME_FIELD(helpengine::HH_POPUP, ::HH_POPUP, idString);
RELAYDESK_SAME_FIELD(helpengine::HH_POPUP, ::HH_POPUP, pszText);
RELAYDESK_SAME_FIELD(helpengine::HH_POPUP, ::HH_POPUP, pt);
RELAYDESK_SAME_FIELD(helpengine::HH_POPUP, ::HH_POPUP, rcMargins);
RELAYDESK_SAME_FIELD(helpengine::HH_POPUP, ::HH_POPUP, pszFont);
#undef RELAYDESK_SAME_FIELD

using HtmlHelpEntry = HWND(WINAPI*)(HWND, LPCSTR, UINT, DWORD_PTR);

// The control's entry point, loaded once for the life of the process (its windows run
// on its code); null when the control is missing.
HtmlHelpEntry entryPoint() {
    static const HtmlHelpEntry entry = [] {
        HMODULE control = ::LoadLibraryA("hhctrl.ocx");
        return control ? reinterpret_cast<HtmlHelpEntry>(
                             reinterpret_cast<void*>(::GetProcAddress(control, "HtmlHelpA")))
                       : nullptr;
    }();
    return entry;
}

}  // namespace

WindowHandle HtmlHelpEngine::HtmlHelpA(WindowHandle owner, const char* file, std::uint32_t command, HelpData data) {
    const HtmlHelpEntry entry = entryPoint();
    if (entry == nullptr) return 0;
    // Window handles are 32-bit values on 64-bit Windows too: they travel sign-extended.
    HWND ownerWindow = reinterpret_cast<HWND>(static_cast<std::intptr_t>(owner));
    HWND window = entry(ownerWindow, file, command, static_cast<DWORD_PTR>(data));
    return static_cast<WindowHandle>(reinterpret_cast<std::intptr_t>(window));
}

std::unique_ptr<HelpEngine> MakeSystemHelpEngine(ui::UserInterface&) { return std::make_unique<HtmlHelpEngine>(); }

}  // namespace relaydesk::helpengine
