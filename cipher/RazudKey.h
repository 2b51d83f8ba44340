#pragma once
// The library's entry points: one symmetric operation that enciphers a plain text and
// deciphers an armoured message, and the file read and write built on it.
#include <cstdint>
#include <string>
#include <string_view>

#include "cipher/LibraryState.h"

namespace relaydesk::cipher {

class RazudKey {
public:
    explicit RazudKey(Hooks hooks = {});

    // The text enciphered and armoured when it is plain, deciphered when it is an
    // armoured message; on a result code other than 0 its message instead. Runtime
    // failures are raised again with the source "RazudKey.EncDec".
    std::string EncDec(const std::string& text, const std::string& key);

    // EncDec of the whole file, or "Invalid" when that is empty. Failures (a missing
    // file, and those of EncDec) are raised again with the source
    // "modConnection.SetConnectionString".
    std::string ReadCipherFile(const std::string& path, const std::string& key);

    // Writes EncDec of the text, then CR LF, in place of the file: the old file stays
    // whole until the new one is complete. Failures as for ReadCipherFile.
    void WriteCipherFile(const std::string& path, const std::string& key, const std::string& text);

    // The dispatcher behind EncDec; on a result code other than 0 it returns the
    // untrimmed input.
    std::string ProcessText(std::string_view text, std::string_view key, std::string_view secondKey);

    // Sets ErrorMessage from ErrorNumber; a code without a message leaves it unchanged.
    void SetErrorMessage();

    std::int16_t ErrorNumber() const { return state_.ErrorNumber; }
    const std::string& ErrorMessage() const { return state_.ErrorMessage; }
    void SetErrorNumber(std::int16_t number) { state_.ErrorNumber = number; }

    Hooks& hooks() { return state_.hooks; }

private:
    LibraryState state_;
};

}  // namespace relaydesk::cipher
