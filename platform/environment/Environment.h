#pragma once
// Expansion of environment references in texts, as used for expandable string values
// (REG_EXPAND_SZ) of the settings store.
//
// Rules: "%NAME%" with a non-empty NAME that names a variable of the process
// environment is replaced by the variable's value (names ignore case, as the system's
// variable names do; on Linux an exact match is taken first). A reference to a
// variable that does not exist stays as it is: its first "%" and the name are copied
// and the scan goes on at the closing "%", which may open the next reference ("%%"
// therefore stays "%%"). A "%" without a closing one is copied with the rest of the
// text. Values are inserted as they are, never expanded again. The text ends at its
// first NUL byte.
//
// On Windows the system's own expansion (ExpandEnvironmentStringsA) does the work; on
// Linux this unit follows the rules above.
#include <cstdint>
#include <string>
#include <string_view>

namespace relaydesk::environment {

std::string ExpandReferences(std::string_view source);

// The same in the system call's shape: writes the expanded text and its NUL into
// `destination` when `size` characters hold them, and returns the number of
// characters the expansion needs, NUL included. When they do not fit, `destination`
// is left untouched.
std::uint32_t ExpandReferencesInto(const char* source, char* destination, std::uint32_t size);

}  // namespace relaydesk::environment
