#pragma once
// A real HTTP (or HTTPS) server on 127.0.0.1 with a port chosen by the system,
// listening on its own thread for as long as the object lives. The tests name the
// server's types through `web`: the HTTP library on Linux, the small server of
// SocketHttpServer.h on Windows.
#ifdef _WIN32
#include "tests/platform/transfer/SocketHttpServer.h"
#else
#include <httplib.h>
#endif

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace relaydesk::testing {

#ifndef _WIN32
namespace web = httplib;
#endif

class LoopbackServer {
public:
    explicit LoopbackServer(std::unique_ptr<web::Server> server = std::make_unique<web::Server>())
        : server_(std::move(server)) {}
    ~LoopbackServer() { Stop(); }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    web::Server& routes() { return *server_; }

    // Binds and starts listening; routes may still be added before this.
    void Start() {
        port_ = server_->bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("the loopback server could not bind");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!server_->is_running()) {
            if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("server did not start");
            std::this_thread::yield();
        }
    }

    void Stop() {
        if (!thread_.joinable()) return;
        server_->stop();
        thread_.join();
    }

    int port() const { return port_; }
    std::string url(const std::string& path, const std::string& scheme = "http") const {
        return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    std::unique_ptr<web::Server> server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace relaydesk::testing
