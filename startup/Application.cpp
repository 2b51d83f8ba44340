#include "startup/Application.h"

#include <utility>

namespace relaydesk {

Application::Application(registry::RegistryStore& store, ui::UserInterface& ui, std::string programDirectory)
    : store_(store), ui_(ui), programDirectory_(std::move(programDirectory)) {}

}  // namespace relaydesk
