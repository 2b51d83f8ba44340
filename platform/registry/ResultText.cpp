// The English texts of the result codes, the same on every system.
#include <string>

#include "platform/registry/Registry.h"

namespace relaydesk::registry {

// Gives a fixed English message for a result code from the switch below, without asking the
// system. No case can fail, and only building the default text allocates.
std::string ResultText(LONG result) {
    switch (result) {
        case kSuccess: return "The operation completed successfully.";
        case kFileNotFound: return "The system cannot find the file specified.";
        case kAccessDenied: return "Access is denied.";
        case kInvalidHandle: return "The handle is invalid.";
        case kInvalidData: return "The data is invalid.";
        case kOutOfMemory: return "Not enough storage is available to complete this operation.";
        case kInvalidParameter: return "The parameter is incorrect.";
        case kBadPathname: return "The specified path is invalid.";
        case kMoreData: return "More data is available.";
        case kNoMoreItems: return "No more data is available.";
        case kNoAccess: return "Invalid access to memory location.";
        case kBadDb: return "The configuration registry database is corrupt.";
        case kCantOpen: return "The configuration registry key could not be opened.";
        case kCantRead: return "The configuration registry key could not be read.";
        case kCantWrite: return "The configuration registry key could not be written.";
        case kKeyDeleted:
            return "Illegal operation attempted on a registry key that has been marked for deletion.";
        // Any code not listed falls back to its decimal number. For example, 1234 gives "Error
        // 1234", and a negative code keeps its minus sign.
        default: return "Error " + std::to_string(result);
    }
}

}  // namespace relaydesk::registry
