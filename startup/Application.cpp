#include "startup/Application.h"

#include <utility>

namespace relaydesk {
namespace {

cipher::Hooks HooksOn(ui::UserInterface& ui) {
    cipher::Hooks hooks;
    hooks.yieldToEventLoop = [&ui] { ui.DoEvents(); };
    hooks.showBusyPointer = [&ui](bool busy) {
        ui.SetMousePointer(busy ? ui::kHourglassPointer : ui::kDefaultPointer);
    };
    return hooks;
}

}  // namespace

const char* BuiltInVendorPublicKey() {
#ifdef RELAYDESK_VENDOR_PUBLIC_KEY
    return RELAYDESK_VENDOR_PUBLIC_KEY;
#else
    return "";
#endif
}

Application::Application(registry::RegistryStore& store, ui::UserInterface& ui, std::string programDirectory)
    : VendorPublicKey(BuiltInVendorPublicKey()),
      store_(store),
      ui_(ui),
      programDirectory_(std::move(programDirectory)),
      cipher_(HooksOn(ui)) {}

}  // namespace relaydesk
