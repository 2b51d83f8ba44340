#pragma once
// A TCP server on 127.0.0.1 (a port chosen by the system) that hands every connection
// to a function of the test, for replies no HTTP library would send. Connections are
// taken one after the other on the server's own thread and closed once the function
// returns, unless the server is told that the function keeps them.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace relaydesk::testing {

class RawSocketServer {
public:
#ifdef _WIN32
    using Socket = SOCKET;
#else
    using Socket = int;
#endif
    using Handler = std::function<void(Socket socket)>;

    explicit RawSocketServer(Handler handler, bool closesConnections = true)
        : handler_(std::move(handler)), closesConnections_(closesConnections) {
#ifdef _WIN32
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("Winsock did not start");
#endif
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (!valid(listener_) || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(listener_, 8) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("the raw server could not listen");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            for (;;) {
                const Socket connection = ::accept(listener_, nullptr, nullptr);
                if (!valid(connection) || stopping_) {
                    if (valid(connection)) Close(connection);
                    return;
                }
                handler_(connection);
                if (closesConnections_) Close(connection);
            }
        });
    }

    ~RawSocketServer() {
        stopping_ = true;
#ifdef _WIN32
        Close(listener_);  // ends the accept (a listening socket cannot be shut down on Windows)
        thread_.join();
        WSACleanup();
#else
        ::shutdown(listener_, SHUT_RDWR);  // ends the accept
        thread_.join();
        ::close(listener_);
#endif
    }
    RawSocketServer(const RawSocketServer&) = delete;
    RawSocketServer& operator=(const RawSocketServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    // Reads the request up to its blank line.
    static std::string ReadRequest(Socket socket) {
        std::string request;
        char byte = 0;
        while (request.find("\r\n\r\n") == std::string::npos && ::recv(socket, &byte, 1, 0) == 1) request += byte;
        return request;
    }

    // Sends all of `bytes`; false once the peer has gone.
    static bool Send(Socket socket, const std::string& bytes) {
        std::size_t at = 0;
        while (at < bytes.size()) {
#ifdef _WIN32
            const int sent = ::send(socket, bytes.data() + at, static_cast<int>(bytes.size() - at), 0);
#else
            const ssize_t sent = ::send(socket, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
#endif
            if (sent <= 0) return false;
            at += static_cast<std::size_t>(sent);
        }
        return true;
    }

#ifdef _WIN32
    static void Close(Socket socket) { ::closesocket(socket); }
    static void ShutDown(Socket socket) { ::shutdown(socket, SD_BOTH); }
#else
    static void Close(Socket socket) { ::close(socket); }
    static void ShutDown(Socket socket) { ::shutdown(socket, SHUT_RDWR); }
#endif

private:
#ifdef _WIN32
    static bool valid(Socket socket) { return socket != INVALID_SOCKET; }
#else
    static bool valid(Socket socket) { return socket >= 0; }
#endif

    Handler handler_;
    bool closesConnections_;
    Socket listener_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace relaydesk::testing
