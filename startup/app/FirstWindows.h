#pragma once
// The windows the program starts with; the wizard provides them (wizard/FirstWindows.cpp).
#include <memory>

#include "startup/Application.h"
#include "startup/Main.h"

namespace relaydesk {

std::unique_ptr<WindowFactory> MakeFirstWindows(Application& app);

}  // namespace relaydesk
