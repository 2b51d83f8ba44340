#pragma once
// Sets and removes variables of this process's environment the way the system's own
// expansion reads them: on Windows the environment block (the C runtime keeps a copy
// of its own that the system calls do not see), on Linux the C library's.
#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace relaydesk::testing {

inline void SetVariable(const char* name, const char* value) {
#ifdef _WIN32
    ::SetEnvironmentVariableA(name, value);
#else
    ::setenv(name, value, 1);
#endif
}

inline void RemoveVariable(const char* name) {
#ifdef _WIN32
    ::SetEnvironmentVariableA(name, nullptr);
#else
    ::unsetenv(name);
#endif
}

}  // namespace relaydesk::testing
