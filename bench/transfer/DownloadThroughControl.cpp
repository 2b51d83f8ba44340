// transfer-download [--no-yield] [--digest] URL FILE
// Downloads URL into FILE through the transfer control the way the download window
// does: Execute, then on state 12 GetChunk(1024) into the file with a yield to the
// event loop after every chunk, until the empty chunk. --no-yield leaves out the
// yields, to measure the control alone; --digest has the control take the body's
// SHA-256 as it streams in, as the download window has it, and prints it on standard
// error (without it the control takes none). Prints the
// seconds from Execute to the last byte written; exit status 0 only when the whole
// body was written. A broken-off body is resumed by the control with its usual pauses.
// It builds for Windows too (the control on WinHTTP), to be run under Wine against the
// same server as curl.
#ifndef _WIN32
#include <QCoreApplication>
#endif

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include "platform/error/RuntimeError.h"
#include "platform/signing/Signing.h"
#include "platform/transfer/EventPoster.h"
#include "platform/transfer/InternetTransfer.h"

using relaydesk::RuntimeError;
using namespace relaydesk::transfer;

int main(int argc, char** argv) {
#ifndef _WIN32
    QCoreApplication application(argc, argv);  // the event loop the control posts to
#endif
    bool yield = true;
    bool digest = false;
    int first = 1;
    for (; first < argc && argv[first][0] == '-'; ++first) {
        if (std::strcmp(argv[first], "--no-yield") == 0) {
            yield = false;
        } else if (std::strcmp(argv[first], "--digest") == 0) {
            digest = true;
        } else {
            break;
        }
    }
    if (argc - first != 2) {
        std::fprintf(stderr, "usage: transfer-download [--no-yield] [--digest] URL FILE\n");
        return 2;
    }
    const char* url = argv[first];
    const char* path = argv[first + 1];
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "wb"), &std::fclose);
    if (!file) {
        std::perror(path);
        return 1;
    }
    static char fileBuffer[64 * 1024];
    std::setvbuf(file.get(), fileBuffer, _IOFBF, sizeof fileBuffer);

    TransferSettings settings;
    settings.digestBody = digest;
    InternetTransfer transfer(settings);
    bool responded = false;
    std::optional<int> exitStatus;
    transfer.SetStateChanged([&](int state) {
        if (state == icError && !responded) {
            std::fprintf(stderr, "transfer-download: the request failed\n");
            exitStatus = 1;
        }
        if (state != icResponseCompleted) return;
        responded = true;
        int status = 0;
        try {
            for (;;) {
                InternetTransfer::Bytes chunk = transfer.GetChunk(1024);
                if (chunk.empty()) break;
                if (std::fwrite(chunk.data(), 1, chunk.size(), file.get()) != chunk.size()) {
                    std::perror(path);
                    status = 1;
                    break;
                }
                if (yield) RunPendingEvents();
            }
        } catch (const RuntimeError& error) {
            std::fprintf(stderr, "transfer-download: %s\n", error.description().c_str());
            status = 1;
        }
        if (std::fflush(file.get()) != 0) status = 1;
        if (digest) {
            // As the download window does: the control's digest of the whole body.
            const auto sha256 = transfer.BodyDigest();
            if (sha256) std::fprintf(stderr, "SHA256 %s\n", relaydesk::signing::DigestToHex(*sha256).c_str());
            else status = 1;
        }
        exitStatus = status;
    });
    auto started = std::chrono::steady_clock::now();
    transfer.Execute(url, "GET");
    while (!exitStatus) {
        RunPendingEvents();
        if (!exitStatus) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const int status = *exitStatus;
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    if (status == 0) std::printf("%.6f\n", took.count());
    return status;
}
