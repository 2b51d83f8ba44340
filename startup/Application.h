#pragma once
// The program's run-time state: the settings that start-up fills, the command-line
// entries, the list of offered files, and the services every part of the program
// works through. main creates one and hands it to the windows; tests build fresh ones.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cipher/RazudKey.h"
#include "platform/registry/Registry.h"
#include "platform/ui/UserInterface.h"

namespace relaydesk {

// Caption of the first configuration failure box.
inline constexpr const char* kApplicationTitle = "Relaydesk";

// One command-line entry; only ArgValue is ever examined.
struct CommandArg {
    std::string ArgName;
    std::string ArgValue;
    bool operator==(const CommandArg&) const = default;
};

// The vendor's public keys built into the program (the build option
// RELAYDESK_VENDOR_PUBLIC_KEY, keys separated by commas); none when the
// build sets none.
std::vector<std::string> BuiltInVendorPublicKeys();

// Kinds of an offered file.
inline constexpr std::int32_t kApplicationFile = 1;  // downloaded and then run or opened
inline constexpr std::int32_t kScriptEntry = 2;      // its name goes into the script list

// One file that the server offers. Kind 0 marks an entry that was never filled.
// Sha256 and Signature are the texts of the entry's SHA256 and SIGNATURE children,
// empty when the reply has none; Size is its SIZE in bytes, when given.
struct FileEntry {
    std::int32_t Kind = 0;
    std::string FileName;
    std::string Version;
    std::string Sha256{};
    std::string Signature{};
    std::optional<std::uint64_t> Size{};
    bool operator==(const FileEntry&) const = default;
};

class Application {
public:
    // programDirectory is where every file the program reads or writes by name lies:
    // the directory of the running executable, or a test's folder. The store and the
    // user interface outlive the object.
    Application(registry::RegistryStore& store, ui::UserInterface& ui, std::string programDirectory);

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The settings. Start-up fills them; the windows only read them.
    std::string RegistryPath;
    std::string ServerURL;
    std::int16_t Port = 0;
    std::string RegistrationPage;
    std::string UpgradePage;
    std::string License;
    std::string CompanyName;
    std::string UserName;
    std::string ComponentsB;
    std::string ComponentsC;
    std::string ComponentsD;
    std::string AppVersion;
    std::string DBVersion;
    // The vendor's root public keys (Base64): every downloaded application file must be
    // signed, and every reply-key certificate certified, by one of them. Empty when
    // none is known. The keys built into the program come first; otherwise the
    // configuration file's PUBLICKEY elements (several while a vendor moves to a new
    // key), read in modes 1 and 3.
    std::vector<std::string> VendorPublicKeys;

    // The argument part of the command line (everything after the program's name).
    std::string CommandLine;
    // Filled by ParseCommandLine; index = position of the word that produced the entry.
    std::vector<CommandArg> CommandArgs;
    // Filled by GetFiles: after n files, indices 0 to n with an empty entry at n.
    std::vector<FileEntry> FileList;

    const std::string& ProgramDirectory() const { return programDirectory_; }
    ui::UserInterface& UI() const { return ui_; }
    registry::RegistryStore& Registry() const { return store_; }
    // The cipher library, showing its busy pointer and yielding through UI().
    cipher::RazudKey& Cipher() { return cipher_; }

private:
    registry::RegistryStore& store_;
    ui::UserInterface& ui_;
    std::string programDirectory_;
    cipher::RazudKey cipher_;
};

// Readable test output for the records above.
inline void PrintTo(const CommandArg& arg, std::ostream* out) {
    *out << "{\"" << arg.ArgName << "\", \"" << arg.ArgValue << "\"}";
}
inline void PrintTo(const FileEntry& entry, std::ostream* out) {
    *out << "{" << entry.Kind << ", \"" << entry.FileName << "\", \"" << entry.Version << "\"";
    if (!entry.Sha256.empty() || !entry.Signature.empty())
        *out << ", \"" << entry.Sha256 << "\", \"" << entry.Signature << "\"";
    if (entry.Size) *out << ", " << *entry.Size << " bytes";
    *out << "}";
}

}  // namespace relaydesk
