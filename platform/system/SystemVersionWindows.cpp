// The system version on Windows, from RtlGetVersion. GetVersionExA would answer 6.2
// (Windows 8) to every program whose manifest does not name the newer systems; the
// kernel's own call always gives the true version, whatever program links this unit.
#include <windows.h>

#include "platform/system/SystemVersion.h"

namespace relaydesk::systemversion {
namespace {

// RTL_OSVERSIONINFOW: the record RtlGetVersion fills, declared by the driver headers.
struct KernelVersionRecord {
    ULONG size;
    ULONG major;
    ULONG minor;
    ULONG build;
    ULONG platformId;
    WCHAR servicePack[128];
};
using RtlGetVersionCall = LONG(WINAPI*)(KernelVersionRecord*);

}  // namespace

bool ReadSystemVersion(VersionRecord& info) {
    if (info.dwOSVersionInfoSize != kVersionRecordSize) return false;
    const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    const auto call = ntdll ? reinterpret_cast<RtlGetVersionCall>(
                                  reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")))
                            : nullptr;
    KernelVersionRecord record{};
    record.size = sizeof record;
    if (call == nullptr || call(&record) != 0) return false;
    info.dwMajorVersion = record.major;
    info.dwMinorVersion = record.minor;
    info.dwBuildNumber = record.build;
    info.dwPlatformId = record.platformId;
    // The service-pack text in the ANSI code page, as the system's ANSI call gives it.
    char servicePack[128] = {};
    ::WideCharToMultiByte(CP_ACP, 0, record.servicePack, -1, servicePack, sizeof servicePack - 1, nullptr, nullptr);
    info.szCSDVersion = servicePack;
    return true;
}

}  // namespace relaydesk::systemversion
