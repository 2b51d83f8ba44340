#include "cipher/RazudKey.h"

#include <new>

#include "cipher/Armour.h"
#include "cipher/ResultCodes.h"
#include "cipher/TextRules.h"
#include "platform/error/RuntimeError.h"
#include "platform/files/Files.h"

namespace relaydesk::cipher {
namespace {

constexpr const char* kEncDecSource = "RazudKey.EncDec";
constexpr const char* kFileSource = "modConnection.SetConnectionString";
constexpr std::int32_t kOutOfMemory = 7;

// Runs `work`, raising any failure again with `source`.
template <typename Work>
auto raisingAgainAs(const char* source, Work&& work) {
    try {
        return work();
    } catch (const RuntimeError& error) {
        throw error.raisedAgainBy(source);
    } catch (const std::bad_alloc&) {
        throw RuntimeError(kOutOfMemory, "Out of memory", source);
    }
}

}  // namespace

RazudKey::RazudKey(Hooks hooks) { state_.hooks = std::move(hooks); }

std::string RazudKey::ProcessText(std::string_view text, std::string_view key, std::string_view secondKey) {
    state_.ErrorNumber = kSuccess;
    state_.ErrorMessage.clear();
    state_.FileErrorDetail.clear();

    const std::string_view trimmed = TrimmedView(text);
    std::string result;
    if (trimmed.empty()) {
        state_.ErrorNumber = kNoText;
    } else if (!IsKeyValid(key)) {
        state_.ErrorNumber = kBadKey;
    } else {
        switch (DetectArmour(trimmed)) {
            case kPlainText: result = EncodeText(state_, trimmed, key, secondKey); break;
            case kArmoured: result = DecodeText(state_, trimmed, key, secondKey); break;
            case kOtherVersion: state_.ErrorNumber = kUnknownVersion; break;
            default: state_.ErrorNumber = kBrokenArmour; break;
        }
    }
    SetErrorMessage();
    if (state_.ErrorNumber != kSuccess) result = std::string(text);
    return result;
}

void RazudKey::SetErrorMessage() {
    if (auto message = MessageForCode(state_.ErrorNumber, state_.FileErrorDetail)) state_.ErrorMessage = *message;
}

std::string RazudKey::EncDec(const std::string& text, const std::string& key) {
    return raisingAgainAs(kEncDecSource, [&] {
        std::string result = ProcessText(text, key, {});
        if (state_.ErrorNumber != kSuccess) result = state_.ErrorMessage;
        return result;
    });
}

std::string RazudKey::ReadCipherFile(const std::string& path, const std::string& key) {
    return raisingAgainAs(kFileSource, [&] {
        std::string result = EncDec(files::ReadAllText(path), key);
        if (result.empty()) result = "Invalid";
        return result;
    });
}

void RazudKey::WriteCipherFile(const std::string& path, const std::string& key, const std::string& text) {
    raisingAgainAs(kFileSource, [&] {
        std::string line = EncDec(text, key);
        line += "\r\n";
        files::ReplaceFileContents(path, line);
    });
}

}  // namespace relaydesk::cipher
