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

std::vector<std::string> BuiltInVendorPublicKeys() {
#ifdef RELAYDESK_VENDOR_PUBLIC_KEY
    const std::string keys = RELAYDESK_VENDOR_PUBLIC_KEY;
#else
    const std::string keys;
#endif
    std::vector<std::string> split;
    std::size_t start = 0;
    while ((start = keys.find_first_not_of(',', start)) != std::string::npos) {
        const std::size_t end = keys.find_first_of(',', start);
        split.push_back(keys.substr(start, end - start));
        start = end;
    }
    return split;
}

Application::Application(registry::RegistryStore& store, ui::UserInterface& ui, std::string programDirectory)
    : VendorPublicKeys(BuiltInVendorPublicKeys()),
      store_(store),
      ui_(ui),
      programDirectory_(std::move(programDirectory)),
      cipher_(HooksOn(ui)) {}

}  // namespace relaydesk
