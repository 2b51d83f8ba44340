#pragma once
// Everything the library keeps between and during calls: the outcome of the last
// call, the cipher state and the hooks into the application.
#include <cstdint>
#include <functional>
#include <string>

#include "cipher/CipherCore.h"

namespace relaydesk::cipher {

// What the library asks of the application. Either may be left empty.
struct Hooks {
    // Lets the application's event loop run (long loops call it at fixed intervals).
    YieldHook yieldToEventLoop;
    // True: show the busy (hourglass) pointer; false: back to the default pointer.
    std::function<void(bool busy)> showBusyPointer;
};

struct LibraryState {
    std::int16_t ErrorNumber = 0;
    std::string ErrorMessage;
    std::string FileErrorDetail;
    CipherCore Cipher;
    Hooks hooks;
};

}  // namespace relaydesk::cipher
