// The fixed version answer of the Linux platform (see SystemVersion.h for why).
#include "platform/system/SystemVersion.h"

namespace relaydesk::systemversion {

bool GetVersionExA(OSVERSIONINFO& info) {
    if (info.dwOSVersionInfoSize != kOsVersionInfoSize) return false;
    info.dwMajorVersion = 5;
    info.dwMinorVersion = 1;
    info.dwBuildNumber = 2600;
    info.dwPlatformId = VER_PLATFORM_WIN32_NT;
    info.szCSDVersion.clear();
    return true;
}

}  // namespace relaydesk::systemversion
