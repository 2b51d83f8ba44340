// relaydesk-demoserver: the vendor's web server for tests and the demo. Serves the
// first-installation and upgrade list pages built from the folder's catalogue and the
// folder's files on 127.0.0.1 until it is interrupted.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/error/RuntimeError.h"
#include "platform/signing/Signing.h"
#include "tools/demoserver/DemoServer.h"

namespace {

namespace signing = relaydesk::signing;

const char kUsage[] =
    "usage: relaydesk-demoserver --folder DIR [options]\n"
    "  --folder DIR         folder with the catalogue and the files to serve\n"
    "  --catalogue NAME     catalogue file in that folder (default catalogue.txt)\n"
    "  --port N             port on 127.0.0.1; 0 picks a free one (default 0)\n"
    "  --install-page PATH  first-installation list page (default /register)\n"
    "  --upgrade-page PATH  upgrade list page (default /upgrade)\n"
    "  --files-path PATH    files are served below this path (default /files)\n"
    "  --rate BYTES         send files at most this many bytes a second (default: no limit)\n"
    "  --drop-after BYTES   break each file's first response off after BYTES bytes\n"
    "                       (Range requests are always honoured, so a client can resume)\n"
    "  --drops N            break the first N responses of each file instead of one\n"
    "  --reply-key FILE     sign every list reply with this reply key (a secret key\n"
    "                       file of relaydesk-sign), for the request's Nonce parameter\n"
    "  --certificate FILE   the reply key's certificate (the line relaydesk-sign certify\n"
    "                       printed), sent with every list reply; needs --reply-key\n"
    "It prints \"listening on http://127.0.0.1:PORT\" and then one line a request.\n";

// An empty complaint prints only the usage; either way the exit status is 2.
[[noreturn]] void Usage(const std::string& complaint) {
    if (!complaint.empty()) std::cerr << "relaydesk-demoserver: " << complaint << "\n";
    std::cerr << kUsage;
    std::exit(2);
}

// Accepts only a whole non-negative decimal: "12x" stops at 2 of 3 characters, "-1" is negative,
// and a value too large for long makes stol throw; all three reach Usage.
long Number(const std::string& option, const std::string& text) {
    try {
        std::size_t used = 0;
        long value = std::stol(text, &used);
        if (used == text.size() && value >= 0) return value;
    } catch (const std::exception&) {
    }
    // Usage never returns, so no value is needed here.
    Usage(option + " needs a number, not \"" + text + "\"");
}

}  // namespace

int main(int argc, char** argv) {
    relaydesk::demoserver::ServerOptions options;
    bool haveFolder = false;
    std::string replyKeyFile, certificateFile;
    // Every option but --help takes the next argument as its value, so the loop steps two at a
    // time.
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Help is seen only in an option's place: in "--folder --help" it is the folder's name.
        if (option == "--help" || option == "-h") {
            std::cout << kUsage;
            return 0;
        }
        // The last argument with nothing after it is refused, and an empty argument gets its own
        // message.
        if (i + 1 >= argc) Usage(option == "" ? "empty option" : option + " needs a value");
        const std::string value = argv[++i];
        if (option == "--folder") {
            options.folder = value;
            haveFolder = true;
        } else if (option == "--catalogue") {
            options.catalogue = value;
        } else if (option == "--port") {
            long port = Number(option, value);
            // Ports 0 to 65535 are accepted; 0 lets the server pick one.
            if (port > 65535) Usage("--port must be below 65536");
            options.port = static_cast<int>(port);
        } else if (option == "--install-page") {
            options.installPage = value;
        } else if (option == "--upgrade-page") {
            options.upgradePage = value;
        } else if (option == "--files-path") {
            options.filesPath = value;
        } else if (option == "--drop-after") {
            // 0 keeps responses whole, as 0 for --rate keeps the pace unlimited.
            options.dropAfter = static_cast<std::size_t>(Number(option, value));
        } else if (option == "--drops") {
            // Capped at 1,000,000 so the value fits an int.
            options.dropsPerFile = static_cast<int>(std::min(Number(option, value), 1000000L));
        } else if (option == "--reply-key") {
            replyKeyFile = value;
        } else if (option == "--certificate") {
            certificateFile = value;
        } else if (option == "--rate") {
            options.bytesPerSecond = static_cast<std::size_t>(Number(option, value));
        } else {
            Usage("unknown option " + option);
        }
    }
    // The folder must be named even though the options default to ".".
    if (!haveFolder) Usage("--folder is required");
    // Both or neither, as ServerOptions requires.
    if (replyKeyFile.empty() != certificateFile.empty()) Usage("--reply-key and --certificate go together");
    if (!replyKeyFile.empty()) {
        try {
            options.replySecretKey = signing::ReadKeyFile(replyKeyFile);
            // The certificate is read with the same reader as the key.
            options.certificate = signing::ReadKeyFile(certificateFile);
            // Signing an empty nonce and body makes a bad key fail here with status 1 instead of
            // on the first list request.
            signing::SignReply(options.replySecretKey, "", "");  // a key that cannot sign is found now
        } catch (const relaydesk::RuntimeError& failure) {
            std::cerr << "relaydesk-demoserver: " << failure.description() << "\n";
            return 1;
        }
    }

    // Interrupts are taken by sigwait below, so block them before any thread starts.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads started later inherit this mask, so neither signal ends the process; it stays
    // pending until sigwait takes it.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // endl flushes each line, so a reader of piped output sees every request at once.
    relaydesk::demoserver::DemoServer server(options, [](const std::string& line) {
        std::cout << line << std::endl;
    });
    try {
        // Start throws when the port cannot be bound; the status is then 1.
        server.Start();
    } catch (const std::exception& failure) {
        std::cerr << "relaydesk-demoserver: " << failure.what() << "\n";
        return 1;
    }
    // BaseURL uses the port Start bound, so with --port 0 it shows the one the system picked.
    std::cout << "listening on " << server.BaseURL() << std::endl;

    int signal = 0;
    // Blocks until SIGINT or SIGTERM; Stop then ends the listening loop and joins its thread
    // before "stopped" is printed.
    sigwait(&stopSignals, &signal);
    server.Stop();
    std::cout << "stopped" << std::endl;
    return 0;
}
