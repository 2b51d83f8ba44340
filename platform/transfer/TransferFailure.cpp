/*
 * Builds the RuntimeError for a transfer failure number. It picks a fixed description by number,
 * appends the given detail in parentheses, and gives every result kTransferSource as its source.
 */
#include "platform/transfer/TransferFailure.h"

#include "platform/transfer/InternetTransfer.h"

namespace relaydesk::transfer {

RuntimeError TransferFailure(std::int32_t number, const std::string& why) {
    const std::string detail = " (" + why + ")";
    switch (number) {
        case kInsecureRedirect:
            return RuntimeError(number, "Redirect to an address that is not https refused" + detail, kTransferSource);
        case kBadUrl: return RuntimeError(number, "URL is malformed" + detail, kTransferSource);
        case kCertificateRefused:
            return RuntimeError(number, "The server's certificate could not be verified" + detail, kTransferSource);
        case kCannotConnect: return RuntimeError(number, "Unable to connect to remote host" + detail, kTransferSource);
        case kTimedOut: return RuntimeError(number, "Request timed out" + detail, kTransferSource);
        // This description drops `why`, so its message is the same whatever detail is passed.
        case kReplyTooLarge: return RuntimeError(number, "The reply is larger than 16 MiB", kTransferSource);
        // An unlisted number keeps its own number but gets the generic wording: why "reset" gives
        // "Request failed (reset)".
        default: return RuntimeError(number, "Request failed" + detail, kTransferSource);
    }
}

}  // namespace relaydesk::transfer
