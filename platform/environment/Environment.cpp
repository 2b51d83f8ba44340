// The expansion in the system call's shape, the same on every system.
#include <cstring>

#include "platform/environment/Environment.h"

namespace relaydesk::environment {

std::uint32_t ExpandReferencesInto(const char* source, char* destination, std::uint32_t size) {
    const std::string expanded = ExpandReferences(source ? source : "");
    const auto needed = static_cast<std::uint32_t>(expanded.size() + 1);
    if (destination && size >= needed) std::memcpy(destination, expanded.c_str(), needed);
    return needed;
}

}  // namespace relaydesk::environment
