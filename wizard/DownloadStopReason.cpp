/*
 * Turns a download failure's error number into the plain-words reason the download window shows,
 * then wraps that reason into the window's whole line. Transfer errors, file errors and the
 * wizard's own numbers each map to a fixed sentence that ends in a full stop. Any number not
 * listed falls to a generic sentence that carries the number itself. DownloadStoppedLine only adds
 * the fixed text around the reason.
 */
#include "wizard/DownloadStopReason.h"

#include "platform/files/Files.h"
#include "platform/transfer/InternetTransfer.h"
#include "startup/StartupErrors.h"

namespace relaydesk::wizard {

std::string DownloadStopReason(const RuntimeError& failure, int status, const std::string& statusText) {
    // The switch looks only at the failure's number; status and statusText are read only for
    // kHttpError, and status alone for kTimedOut.
    switch (failure.number()) {
        case kHttpError:
            // Example: status 404 with text "Not Found" gives "the server answered 404 Not
            // Found."; an empty text gives "the server answered 404." with no trailing space.
            return "the server answered " + std::to_string(status) + (statusText.empty() ? "" : " " + statusText) +
                   ".";
        case transfer::kRequestFailed: return "the connection was lost.";
        // Without a reply the server never answered; with one it stopped sending.
        case transfer::kTimedOut: return status == 0 ? "the server did not answer." : "the server stopped sending.";
        case transfer::kCannotConnect: return "the server could not be reached.";
        case transfer::kCertificateRefused: return "the server's certificate could not be verified.";
        case transfer::kInsecureRedirect: return "the server sent the download on to an address that is not secure.";
        case transfer::kFileChanged: return "the file changed on the server during the download.";
        case transfer::kResumeIgnored: return "the server would not continue the download where it broke off.";
        case transfer::kTooSlow: return "the server sends too slowly.";
        case transfer::kBodyTooLarge: return "the server sent more than the file's size.";
        case transfer::kBadUrl: return "the address of the file is not valid.";
        case kNotAsPublished: return "the file is not the one the vendor published.";
        case kBadFileName: return "the server offered a file name that cannot be stored here.";
        // Both numbers raised for an unreadable "Content-length" share one sentence.
        case kTypeMismatch:
        case kInvalidValue: return "the server gave a file length that cannot be read.";
        // A full disk and an access error both mean the file cannot be stored locally, so they
        // share one reason.
        case files::kDiskFull:
        case files::kAccessError: return "the file cannot be written here.";
        // Any other failure: its number, never a library's words.
        default: return "the transfer failed (error " + std::to_string(failure.number()) + ").";
    }
}

// The reason must bring its own full stop, since only a space comes between it and "Press
// Cancel.".
std::string DownloadStoppedLine(const std::string& reason) {
    return "The download stopped: " + reason + " Press Cancel.";
}

}  // namespace relaydesk::wizard
