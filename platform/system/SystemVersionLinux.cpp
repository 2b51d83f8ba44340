// The fixed version answer of the Linux platform (see SystemVersion.h for why).
#include "platform/system/SystemVersion.h"

namespace relaydesk::systemversion {

bool ReadSystemVersion(VersionRecord& info) {
    if (info.dwOSVersionInfoSize != kVersionRecordSize) return false;
    info.dwMajorVersion = 5;
    info.dwMinorVersion = 1;
    info.dwBuildNumber = 2600;
    info.dwPlatformId = kPlatformNt;
    info.szCSDVersion.clear();
    return true;
}

}  // namespace relaydesk::systemversion
