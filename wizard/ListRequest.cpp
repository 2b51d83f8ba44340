#include "wizard/ListRequest.h"

#include "platform/signing/Signing.h"
#include "startup/ReplyChecks.h"
#include "wizard/VendorSite.h"

namespace relaydesk::wizard {
namespace {

// The tries again the transfer control makes with its default settings.
const std::size_t kRetryLimit = transfer::TransferSettings{}.retryPauses.size();

std::string CannotConnect(const std::string& what) {
    return std::string("Cannot connect to ") + kVendorWebSite + ".\r" + what + "\rPlease try later or contact " +
           kSupportAddress;
}

std::string Unverified(const std::string& reason) {
    return "The list of upgrades could not be verified: " + reason +
           ".\r\rNothing was downloaded or changed. Please try later or contact " + kSupportAddress + ".";
}

std::string ReplyCheckReason(signing::ReplyCheck check) {
    switch (check) {
        case signing::ReplyCheck::kUnsigned: return "the server's answer carries no signature";
        case signing::ReplyCheck::kBadCertificate: return "the server's key certificate is damaged";
        case signing::ReplyCheck::kUnknownRoot: return "the server's key is not certified by the vendor";
        case signing::ReplyCheck::kExpired: return "the server's key certificate has expired";
        case signing::ReplyCheck::kBadSignature:
        case signing::ReplyCheck::kGood: break;
    }
    return "its signature does not match (it was changed on the way, or answers another request)";
}

bool IsPublicKey(const std::string& key) {
    const std::optional<signing::Bytes> bytes = signing::FromBase64(key);
    return bytes && bytes->size() == signing::kPublicKeySize;
}

}  // namespace

std::optional<std::string> FetchList(Application& app, transfer::InternetTransfer& inet, const std::string& address,
                                     const std::function<void(const std::string&)>& showStatus) {
    const bool signedReplies = !app.VendorPublicKeys.empty();
    for (const std::string& key : app.VendorPublicKeys) {
        if (IsPublicKey(key)) continue;
        app.UI().MessageBox("The vendor key in RDCfg.qmk is damaged, so nothing the server sends can be checked.\r\r"
                            "Nothing was downloaded or changed. Please contact " +
                                std::string(kSupportAddress) + ".",
                            ui::kExclamation, "Vendor Key Damaged");
        return std::nullopt;
    }
    const std::string nonce = signedReplies ? signing::MakeNonce() : std::string();
    inet.SetStateChanged([&inet, &showStatus](int state) {
        if (state != transfer::icRetrying || !showStatus) return;
        showStatus("The server did not answer. Trying again (" + std::to_string(inet.RetryAttempt()) + " of " +
                   std::to_string(kRetryLimit) + ")...");
    });
    std::string reply;
    try {
        reply = inet.OpenURL(signedReplies ? address + "&Nonce=" + nonce : address);
    } catch (...) {
        inet.SetStateChanged({});
        throw;
    }
    inet.SetStateChanged({});

    if (inet.ResponseCode() >= 400) {
        std::string answer = "The server answered " + std::to_string(inet.ResponseCode());
        if (!inet.StatusText().empty()) answer += " " + inet.StatusText();
        app.UI().MessageBox(CannotConnect(answer + "."), ui::kExclamation, "Cannot Connect");
        return std::nullopt;
    }
    if (signedReplies) {
        const signing::ReplyCheck check =
            signing::VerifyReply(app.VendorPublicKeys, inet.GetHeader("Relaydesk-Key"),
                                 inet.GetHeader("Relaydesk-Signature"), nonce, reply, signing::TodayUtc());
        if (check != signing::ReplyCheck::kGood) {
            app.UI().MessageBox(Unverified(ReplyCheckReason(check)), ui::kExclamation, "List Not Verified");
            return std::nullopt;
        }
    }
    if (std::optional<ReplyProblem> problem = CheckReply(app, reply, signedReplies)) {
        if (problem->kind == ReplyProblem::Kind::kNotAList) {
            app.UI().MessageBox(CannotConnect("The server's answer is not a list of upgrades."), ui::kExclamation,
                                "Cannot Connect");
        } else {
            app.UI().MessageBox(Unverified(problem->reason), ui::kExclamation, "List Not Verified");
        }
        return std::nullopt;
    }
    return reply;
}

}  // namespace relaydesk::wizard
