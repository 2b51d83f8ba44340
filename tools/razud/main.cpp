// razud: enciphers and deciphers the configuration and connection files for the
// vendor's staff, with the same library the wizard uses.
//   razud encdec|encrypt|decrypt [-k KEY | --key-file FILE] [-i IN] [-o OUT]
#include <cstdio>
#include <iostream>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#endif
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "cipher/Armour.h"
#include "cipher/RazudKey.h"
#include "platform/error/RuntimeError.h"
#include "platform/files/Files.h"
#include "platform/text/Ansi.h"

namespace {

using relaydesk::RuntimeError;
namespace cipher = relaydesk::cipher;
namespace files = relaydesk::files;

constexpr int kSuccess = 0;
constexpr int kFailure = 1;
constexpr int kUsageError = 2;

constexpr const char* kUsage =
    "Usage: razud encdec|encrypt|decrypt [-k KEY | --key-file FILE] [-i IN] [-o OUT]\n"
    "\n"
    "  encdec    encipher a plain text, decipher an armoured message\n"
    "  encrypt   encipher; refuses a text that is already an armoured message\n"
    "  decrypt   decipher; refuses a text that is not an armoured message\n"
    "\n"
    "  -k KEY            the key, as typed (UTF-8); it is used in the ANSI code page\n"
    "                    (Windows-1252), as the wizard and relaydesk-reg use it\n"
    "  --key-file FILE   read the key's bytes from FILE as they are (one line break at\n"
    "                    its end is dropped)\n"
    "  -i IN             read the text from IN (default: standard input)\n"
    "  -o OUT            write the result to OUT, replacing it only once the result is\n"
    "                    complete (default: standard output); a replaced file keeps its\n"
    "                    permissions, a new one that holds a deciphered text gets 0600\n"
    "  --help, --version\n"
    "\n"
    "The result is written followed by CR LF, as the wizard writes its files.\n"
    "Exit status: 0 success; 1 the text could not be processed (the reason on standard\n"
    "error, nothing written); 2 usage error (a -k key with a character that the ANSI\n"
    "code page cannot hold is one).\n";

struct Options {
    std::string command;
    std::optional<std::string> key;
    std::optional<std::string> keyFile;
    std::optional<std::string> input;
    std::optional<std::string> output;
};

struct UsageError {
    std::string message;
};

Options parse(const std::vector<std::string>& args) {
    Options options;
    auto valueOf = [&](std::size_t& at) -> std::string {
        if (at + 1 >= args.size()) throw UsageError{"option " + args[at] + " needs a value"};
        return args[++at];
    };
    auto setOnce = [](std::optional<std::string>& slot, std::string value, const std::string& option) {
        if (slot) throw UsageError{"option " + option + " given twice"};
        slot = std::move(value);
    };
    for (std::size_t at = 0; at < args.size(); ++at) {
        const std::string& arg = args[at];
        if (arg == "-k" || arg == "--key") setOnce(options.key, valueOf(at), arg);
        else if (arg == "--key-file") setOnce(options.keyFile, valueOf(at), arg);
        else if (arg == "-i") setOnce(options.input, valueOf(at), arg);
        else if (arg == "-o") setOnce(options.output, valueOf(at), arg);
        else if (!arg.empty() && arg[0] == '-') throw UsageError{"unknown option " + arg};
        else if (options.command.empty()) options.command = arg;
        else throw UsageError{"unexpected argument " + arg};
    }
    if (options.command.empty()) throw UsageError{"no command given"};
    if (options.command != "encdec" && options.command != "encrypt" && options.command != "decrypt")
        throw UsageError{"unknown command " + options.command};
    if (options.key.has_value() == options.keyFile.has_value()) throw UsageError{"give exactly one of -k and --key-file"};
    if (options.key) {
        // The wizard deciphers with the key's ANSI bytes, as relaydesk-reg stores them.
        auto ansi = relaydesk::text::Utf8ToAnsiExactly(*options.key);
        if (!ansi) {
            throw UsageError{"the key given with -k holds a character that the ANSI code page (Windows-1252) "
                             "cannot hold; give its bytes with --key-file"};
        }
        options.key = std::move(*ansi);
    }
    return options;
}

std::string readKey(const Options& options) {
    if (options.key) return *options.key;
    std::string key = files::ReadAllText(*options.keyFile);
    if (!key.empty() && key.back() == '\n') key.pop_back();
    if (!key.empty() && key.back() == '\r') key.pop_back();
    return key;
}

std::string readInput(const Options& options) {
    if (options.input) return files::ReadAllText(*options.input);
    std::cin >> std::noskipws;
    return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

void writeOutput(const Options& options, const std::string& result, files::NewFileAccess access) {
    const std::string line = result + "\r\n";
    if (options.output) {
        files::ReplaceFileContents(*options.output, line, access);
        return;
    }
    std::cout.write(line.data(), static_cast<std::streamsize>(line.size()));
    std::cout.flush();
    if (!std::cout) throw RuntimeError(75, "cannot write to standard output", "razud");
}

// Refuses a text of the wrong kind for encrypt or decrypt; empty when it may go on.
std::optional<std::string> wrongKind(const std::string& command, const std::string& text) {
    const bool plain = cipher::DetectArmour(text) == cipher::kPlainText;
    if (command == "encrypt" && !plain)
        return "the text is already an armoured message (or looks like one); use decrypt or encdec";
    if (command == "decrypt" && plain) return "the text is not an armoured message; use encrypt or encdec";
    return std::nullopt;
}

int run(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--help") {
            std::cout << kUsage;
            return kSuccess;
        }
        if (arg == "--version") {
            std::cout << "razud " << RAZUD_VERSION << "\n";
            return kSuccess;
        }
    }
    Options options;
    try {
        options = parse(args);
    } catch (const UsageError& error) {
        std::cerr << "razud: " << error.message << "\n" << kUsage;
        return kUsageError;
    }
    try {
        const std::string key = readKey(options);
        const std::string text = readInput(options);
        if (auto refusal = wrongKind(options.command, text)) {
            std::cerr << "razud: " << *refusal << "\n";
            return kFailure;
        }
        // A deciphered text goes to a new file that only its owner may read.
        const bool deciphering = cipher::DetectArmour(text) != cipher::kPlainText;
        cipher::RazudKey library;
        const std::string result = library.EncDec(text, key);
        if (library.ErrorNumber() != 0) {
            std::cerr << "razud: " << result << "\n";
            return kFailure;
        }
        writeOutput(options, result, deciphering ? files::NewFileAccess::Private : files::NewFileAccess::Ordinary);
        return kSuccess;
    } catch (const RuntimeError& error) {
        std::cerr << "razud: " << error.description() << " (error " << error.number() << ", " << error.source()
                  << ")\n";
        return kFailure;
    }
}

#ifdef _WIN32
// The arguments, with the key given with -k as typed. Windows hands a program its
// arguments in the system's ANSI code page, which need not be Windows-1252 and turns
// characters it lacks into "?"; the UTF-16 command line holds the key's characters, and
// they go through UTF-8 to the key's bytes as on Linux, refused when Windows-1252 lacks
// one. File names stay in the ANSI code page, as the file service takes them.
std::vector<std::string> arguments(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) return args;
    for (std::size_t at = 0; count == argc && at + 1 < args.size(); ++at) {
        if (args[at] != "-k" && args[at] != "--key") continue;
        const LPCWSTR key = wide[at + 2];
        const int length = ::WideCharToMultiByte(CP_UTF8, 0, key, -1, nullptr, 0, nullptr, nullptr);
        std::string utf8(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, key, -1, utf8.data(), length, nullptr, nullptr);
        utf8.pop_back();  // the terminating NUL
        args[at + 1] = utf8;
        ++at;
    }
    ::LocalFree(wide);
    return args;
}
#else
std::vector<std::string> arguments(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }
#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // Texts pass through byte for byte: no CR LF translation, no end at a Ctrl+Z.
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
#endif
    std::ios::sync_with_stdio(false);
    return run(arguments(argc, argv));
}
