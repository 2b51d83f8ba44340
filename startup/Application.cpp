#include "startup/Application.h"

#include <utility>

namespace relaydesk {

Application::Application(ui::UserInterface& ui, std::string programDirectory)
    : ui_(ui), programDirectory_(std::move(programDirectory)) {}

}  // namespace relaydesk
