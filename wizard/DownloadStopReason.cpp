#include "wizard/DownloadStopReason.h"

#include "platform/files/Files.h"
#include "platform/transfer/InternetTransfer.h"
#include "startup/StartupErrors.h"

namespace relaydesk::wizard {

std::string DownloadStopReason(const RuntimeError& failure, int status, const std::string& statusText) {
    switch (failure.number()) {
        case kHttpError:
            return "the server answered " + std::to_string(status) + (statusText.empty() ? "" : " " + statusText) +
                   ".";
        case transfer::kRequestFailed: return "the connection was lost.";
        case transfer::kTimedOut: return "the server stopped sending.";
        case transfer::kCannotConnect: return "the server could not be reached.";
        case transfer::kBadUrl: return "the address of the file is not valid.";
        case kNotAsPublished: return "the file is not the one the vendor published.";
        case kBadFileName: return "the server offered a file name that cannot be stored here.";
        case kTypeMismatch:
        case kInvalidValue: return "the server gave a file length that cannot be read.";
        case files::kDiskFull:
        case files::kAccessError: return "the file cannot be written here.";
        default: return "the transfer failed (" + failure.description() + ").";
    }
}

std::string DownloadStoppedLine(const std::string& reason) {
    return "The download stopped: " + reason + " Press Cancel.";
}

}  // namespace relaydesk::wizard
