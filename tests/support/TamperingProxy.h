#pragma once
// A hostile man in the middle on 127.0.0.1: it forwards every GET to the real server
// and hands the reply's status, headers and body to a function that may change them
// before they go on, as a compromised proxy, mirror or Wi-Fi could.
#include <httplib.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace relaydesk::testing {

class TamperingProxy {
public:
    // The request's target (path and query) and the upstream reply, to change at will.
    struct Exchange {
        std::string target;
        int status = 0;
        httplib::Headers headers;
        std::string body;
    };
    using Tamper = std::function<void(Exchange&)>;

    TamperingProxy(std::string upstreamHost, int upstreamPort, Tamper tamper)
        : host_(std::move(upstreamHost)), port_(upstreamPort), tamper_(std::move(tamper)) {
        server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            httplib::Client upstream(host_, port_);
            httplib::Result result = upstream.Get(request.target);
            if (!result) {
                response.status = 502;
                return;
            }
            Exchange exchange{request.target, result->status, result->headers, result->body};
            tamper_(exchange);
            response.status = exchange.status;
            for (const auto& [name, value] : exchange.headers) {
                // The length and transfer coding are the proxy's own to set.
                if (name == "Content-Length" || name == "Transfer-Encoding" || name == "Connection") continue;
                response.set_header(name, value);
            }
            response.set_content(exchange.body, exchange.headers.count("Content-Type")
                                                     ? exchange.headers.find("Content-Type")->second.c_str()
                                                     : "application/octet-stream");
        });
        listenPort_ = server_.bind_to_any_port("127.0.0.1");
        if (listenPort_ <= 0) throw std::runtime_error("the proxy could not bind");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TamperingProxy() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    TamperingProxy(const TamperingProxy&) = delete;
    TamperingProxy& operator=(const TamperingProxy&) = delete;

    std::string BaseURL() const { return "http://127.0.0.1:" + std::to_string(listenPort_); }

private:
    std::string host_;
    int port_;
    Tamper tamper_;
    httplib::Server server_;
    int listenPort_ = 0;
    std::thread thread_;
};

}  // namespace relaydesk::testing
