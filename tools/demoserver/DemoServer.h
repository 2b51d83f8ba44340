#pragma once
// The vendor demo server: answers the first-installation and the upgrade file-list
// pages from the catalogue of a folder and serves that folder's files, on 127.0.0.1.
// Every request is written to the log, one line each. Given a reply key and its
// certificate, it signs every list reply for the request's Nonce parameter.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace relaydesk::demoserver {

class FileDigests;

struct ServerOptions {
    std::string folder = ".";                 // the catalogue and the files
    std::string catalogue = "catalogue.txt";  // the catalogue's name in the folder
    int port = 0;                             // 0: the system picks a free port
    std::string installPage = "/register";    // first-installation list page
    std::string upgradePage = "/upgrade";     // upgrade list page
    std::string filesPath = "/files";         // files are served below this path
    std::size_t bytesPerSecond = 0;           // 0: files go out as fast as they can
    // When not 0, the first `dropsPerFile` responses for each file are broken off (the
    // connection closed) after this many bytes of that response, so a client has to
    // resume. Range requests are honoured either way.
    std::size_t dropAfter = 0;
    int dropsPerFile = 1;
    // Both or neither: the reply key's secret key (Base64) and its certificate text
    // (relaydesk-sign certify). With them every list reply carries the headers
    // Relaydesk-Key (the certificate) and Relaydesk-Signature (the reply key's
    // signature over the request's Nonce parameter, as received, and the body as sent;
    // a request without one is signed for an empty nonce).
    std::string replySecretKey{};
    std::string certificate{};
};

class DemoServer {
public:
    // Called once a request, one call at a time, from the server's threads.
    using Log = std::function<void(const std::string& line)>;

    DemoServer(ServerOptions options, Log log);
    ~DemoServer();
    DemoServer(const DemoServer&) = delete;
    DemoServer& operator=(const DemoServer&) = delete;

    // Binds 127.0.0.1 and starts answering on a thread of its own; returns the port.
    // Throws std::runtime_error when the port cannot be bound.
    int Start();
    void Stop();

    int port() const { return port_; }
    // "http://127.0.0.1:PORT"
    std::string BaseURL() const;

private:
    ServerOptions options_;
    Log log_;
    std::mutex logLock_;  // requests are answered on several threads at once
    std::mutex dropLock_;
    std::map<std::string, int> drops_;  // responses broken off so far, by file
    std::unique_ptr<FileDigests> digests_;  // of the files a signed page names
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace relaydesk::demoserver
