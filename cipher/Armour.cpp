// Building and opening armoured messages, and the salt.
#include "cipher/Armour.h"

#include <chrono>
#include <random>

#include "cipher/Base64.h"
#include "cipher/Huffman.h"
#include "cipher/ResultCodes.h"
#include "cipher/TextRules.h"

namespace relaydesk::cipher {
namespace {

constexpr std::size_t kMinimumArmouredLength =
    kArmourHeader.size() + kArmourFooter.size() + kArmourVersion.size() + 1;  // 51

// Shows the busy pointer for its lifetime, and puts the default one back even when a
// failure escapes.
class BusyPointer {
public:
    explicit BusyPointer(const Hooks& hooks) : hooks_(hooks) { Show(true); }
    ~BusyPointer() { Restore(); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

    void Restore() {
        if (shown_) Show(false);
    }

private:
    void Show(bool busy) {
        shown_ = busy;
        if (hooks_.showBusyPointer) hooks_.showBusyPointer(busy);
    }
    const Hooks& hooks_;
    bool shown_ = false;
};

bool startsWith(std::string_view text, std::string_view piece) { return text.substr(0, piece.size()) == piece; }
bool endsWith(std::string_view text, std::string_view piece) {
    return text.size() >= piece.size() && text.substr(text.size() - piece.size()) == piece;
}

}  // namespace

std::int16_t DetectArmour(std::string_view text) {
    const std::string_view t = TrimmedView(text);
    const bool header = startsWith(t, kArmourHeader);
    const bool footer = endsWith(t, kArmourFooter);
    if (header != footer) return kBrokenArmourLines;
    if (header && t.size() >= kMinimumArmouredLength)
        return t.substr(kArmourHeader.size(), kArmourVersion.size()) == kArmourVersion ? kArmoured : kOtherVersion;
    return kPlainText;
}

std::string MakeSalt(CipherCore& cipher) {
    const auto now = std::chrono::system_clock::now().time_since_epoch().count();
    std::random_device device;
    std::seed_seq seed{static_cast<std::uint32_t>(now), static_cast<std::uint32_t>(now >> 32), device()};
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    const int n = 32 + std::uniform_int_distribution<int>(0, 223)(generator);

    std::string body(static_cast<std::size_t>(n - 1), '\0');
    for (char& c : body) c = static_cast<char>(byte(generator));
    for (int pass = 1; pass <= 16; ++pass) {
        std::string passKey(16, '\0');
        for (char& c : passKey) c = static_cast<char>(byte(generator));
        cipher.InitCipher(passKey, {});
        for (char& c : body) {
            const auto b = static_cast<std::uint8_t>(c);
            c = static_cast<char>(pass % 3 != 0 ? cipher.EncryptByte(b) : cipher.DecryptByte(b));
        }
    }
    return static_cast<char>(n) + body;
}

std::string EncodeText(LibraryState& state, std::string_view text, std::string_view key,
                       std::string_view secondKey) {
    BusyPointer busy(state.hooks);
    const YieldHook& yield = state.hooks.yieldToEventLoop;

    // The payload is built in one string: salt, compressed text, check bytes.
    const std::string salt = MakeSalt(state.Cipher);
    std::string payload = salt;
    AppendHuffmanEncoded(payload, text, yield);
    payload += salt[salt.size() - 2];
    payload += salt[salt.size() - 1];

    state.Cipher.InitCipher(key, secondKey);
    state.Cipher.EncryptBytes(payload, yield);

    std::string message;
    message.reserve(kArmourHeader.size() + kArmourVersion.size() + payload.size() / 45 * 62 + 64 +
                    kArmourFooter.size());
    message.append(kArmourHeader).append(kArmourVersion);
    AppendBase64(message, payload, kBodyLineLength);
    message.append(kArmourFooter);
    return message;
}

std::string DecodeText(LibraryState& state, std::string_view text, std::string_view key,
                       std::string_view secondKey) {
    BusyPointer busy(state.hooks);
    const std::size_t lead = kArmourHeader.size() + kArmourVersion.size();
    const std::size_t tail = kArmourFooter.size();
    const std::string_view body = text.size() > lead + tail ? text.substr(lead, text.size() - lead - tail)
                                                            : std::string_view();
    std::string payload = Base64Decode(body);
    state.Cipher.InitCipher(key, secondKey);
    state.Cipher.DecryptBytes(payload, state.hooks.yieldToEventLoop);
    busy.Restore();

    // The salt's first byte is its length; a salt needs two bytes for the check to compare.
    const std::size_t n = payload.empty() ? 0 : static_cast<std::uint8_t>(payload[0]);
    if (n < 2 || n + 2 > payload.size() || payload[payload.size() - 1] != payload[n - 1] ||
        payload[payload.size() - 2] != payload[n - 2]) {
        state.ErrorNumber = kDecodeFailed;
        return {};
    }
    const std::string_view compressed = std::string_view(payload).substr(n, payload.size() - n - 2);
    return DecompressText(compressed, state.ErrorNumber, state.hooks.yieldToEventLoop);
}

}  // namespace relaydesk::cipher
