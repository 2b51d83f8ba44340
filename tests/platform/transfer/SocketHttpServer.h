/*
 * Serves each request on a thread of its own. bind_to_any_port starts a RawSocketServer that
 * leaves its connections open and hands each one to hand, which records the socket in open_ and
 * starts a thread that runs serve. serve parses the head into a Request, lets the route's handler
 * fill a Response, and writes the status line, the headers and the body from a string, a length
 * provider or a chunked provider. It then tells the releaser whether everything went out. mutex_
 * guards stopping_, open_ and connections_, which hand and stop share with the connection threads.
 */
#pragma once
// A small HTTP/1.1 server for the transfer tests of the Windows build, where the HTTP
// library of the Linux tests is not available (Debian builds its implementation for
// the host alone). It offers the part of that library's server interface the tests
// use, with the same behaviour: routes by exact path, replies whole, from a provider
// with a length (a "Range: bytes=N-" is answered with 206 and the rest) or chunked;
// a provider that returns false breaks the connection off there. One thread a
// connection, and every connection ends with its reply.
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/platform/transfer/RawSocketServer.h"

namespace relaydesk::testing::web {

// Handed to providers: write sends bytes at once and returns false once the peer has gone, and
// done ends a chunked reply; for a length provider done does nothing.
class DataSink {
public:
    std::function<bool(const char* data, std::size_t size)> write;
    std::function<void()> done;
};

using ContentProvider = std::function<bool(std::size_t offset, std::size_t length, DataSink& sink)>;
using ChunkedProvider = std::function<bool(std::size_t offset, DataSink& sink)>;
using Releaser = std::function<void(bool success)>;

struct Request {
    std::string method;
    std::string target;  // as it came on the request line
    std::string path;
    std::multimap<std::string, std::string> params;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::pair<long long, long long>> ranges;  // (first, -1 for "to the end")

    // Returns the first header whose name matches regardless of ASCII case, or an empty string, so
    // an absent header and an empty one look the same.
    std::string get_header_value(const std::string& name) const {
        for (const auto& [key, value] : headers) {
            if (sameWord(key, name)) return value;
        }
        return {};
    }

    static bool sameWord(const std::string& a, const std::string& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
                return false;
        }
        return true;
    }
};

// serve looks at provider, then chunked, then body to decide how the reply's content is written;
// length counts only for provider.
struct Response {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::size_t length = 0;
    ContentProvider provider;
    ChunkedProvider chunked;
    Releaser releaser;

    // Appends rather than replaces, so setting the same name twice sends both lines.
    void set_header(const std::string& name, const std::string& value) { headers.emplace_back(name, value); }
    void set_content(const std::string& content, const std::string& type) {
        body = content;
        set_header("Content-Type", type);
    }
    // size is the full length of the content; a Range start is checked against it, and the
    // provider is asked for bytes from offset up to it.
    void set_content_provider(std::size_t size, const std::string& type, ContentProvider content,
                              Releaser release = {}) {
        length = size;
        provider = std::move(content);
        releaser = std::move(release);
        set_header("Content-Type", type);
    }
    void set_chunked_content_provider(const std::string& type, ChunkedProvider content, Releaser release = {}) {
        chunked = std::move(content);
        releaser = std::move(release);
        set_header("Content-Type", type);
    }
    // Only the codes in reason get their own phrase; 301, for example, goes out as "301 Status".
    void set_redirect(const std::string& location, int code = 302) {
        status = code;
        set_header("Location", location);
    }
};

class Server {
public:
    using Handler = std::function<void(const Request&, Response&)>;

    virtual ~Server() { stop(); }

    // Registering the same path again replaces its handler; lookup is by the percent-decoded path
    // without its query.
    void Get(const std::string& path, Handler handler) { routes_[path] = std::move(handler); }

    // The address is ignored and the raw server always binds to loopback; it is told not to close
    // connections because the connection threads close them.
    int bind_to_any_port(const std::string&) {
        raw_ = std::make_unique<RawSocketServer>([this](RawSocketServer::Socket socket) { hand(socket); },
                                                 false);
        return raw_->port();
    }
    // is_running is true as soon as binding returns, so a caller waiting for it stops waiting at
    // once.
    bool listen_after_bind() { return true; }  // the raw server listens from its start
    bool is_running() const { return raw_ != nullptr; }

    // Order matters: stopping_ under the lock keeps hand from starting new threads, shutting the
    // open sockets wakes threads blocked in recv or send, and resetting raw_ joins the accept
    // thread. Only then can connections_ be walked without the lock.
    void stop() {
        if (!raw_) return;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            for (RawSocketServer::Socket socket : open_) RawSocketServer::ShutDown(socket);
        }
        raw_.reset();
        for (std::thread& connection : connections_) connection.join();
        connections_.clear();
    }

private:
    // Takes the connection over from the raw server's thread.
    void hand(RawSocketServer::Socket own) {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            RawSocketServer::Close(own);
            return;
        }
        open_.insert(own);
        connections_.emplace_back([this, own] {
            serve(own);
            // The socket leaves open_ before it is closed, under the same lock that stop holds
            // while shutting sockets down, so stop only ever touches sockets that are still open.
            std::lock_guard lock(mutex_);
            open_.erase(own);
            RawSocketServer::Close(own);
        });
    }

    // Turns "%41" into 'A' and '+' into a space; a "%" without two hex digits after it, as in
    // "a%4" or "%zz", is kept as typed.
    static std::string decoded(const std::string& text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
                out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                out += text[i] == '+' ? ' ' : text[i];
            }
        }
        return out;
    }

    // Splits the request line at its first two spaces. The query is split at "&" into parameters
    // decoded like the path: "a=1&&b" gives a=1 and b with an empty value, while the empty piece
    // between is skipped.
    static Request parse(const std::string& head) {
        Request request;
        std::size_t lineEnd = head.find("\r\n");
        const std::string line = head.substr(0, lineEnd);
        const std::size_t first = line.find(' ');
        const std::size_t second = line.find(' ', first + 1);
        request.method = line.substr(0, first);
        request.target = line.substr(first + 1, second - first - 1);
        const std::size_t question = request.target.find('?');
        request.path = decoded(request.target.substr(0, question));
        if (question != std::string::npos) {
            const std::string query = request.target.substr(question + 1);
            // The bound includes query.size() so that a final piece after the last "&" is read; at
            // ends one past the end.
            for (std::size_t at = 0; at <= query.size();) {
                std::size_t end = query.find('&', at);
                if (end == std::string::npos) end = query.size();
                const std::string pair = query.substr(at, end - at);
                const std::size_t equals = pair.find('=');
                if (!pair.empty())
                    request.params.emplace(decoded(pair.substr(0, equals)),
                                           equals == std::string::npos ? "" : decoded(pair.substr(equals + 1)));
                at = end + 1;
            }
        }
        // Walks every line after the request line. The blank line that ends the head has no colon
        // and is skipped. Leading spaces of a value are dropped, but trailing ones are kept.
        while (lineEnd != std::string::npos && lineEnd + 2 < head.size()) {
            const std::size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            const std::string field = head.substr(start, lineEnd - start);
            const std::size_t colon = field.find(':');
            if (colon == std::string::npos) continue;
            std::size_t valueStart = field.find_first_not_of(' ', colon + 1);
            request.headers.emplace_back(field.substr(0, colon),
                                         valueStart == std::string::npos ? "" : field.substr(valueStart));
        }
        // Only the open-ended form is understood: "bytes=100-" gives (100, -1), while "bytes=0-99"
        // records no range and the reply is sent whole.
        const std::string range = request.get_header_value("Range");
        if (range.starts_with("bytes=") && range.ends_with("-"))
            request.ranges.emplace_back(std::stoll(range.substr(6, range.size() - 7)), -1);
        return request;
    }

    void serve(RawSocketServer::Socket socket) {
        Request request = parse(RawSocketServer::ReadRequest(socket));
        Response response;
        auto route = routes_.find(request.path);
        // An unknown path gets a 404 with an empty body.
        if (route == routes_.end()) {
            response.status = 404;
        } else {
            route->second(request, response);
        }
        std::size_t from = 0;
        std::size_t length = response.provider ? response.length : response.body.size();
        const std::size_t total = length;
        // A range is honoured only for length-provider replies and only when it starts inside the
        // content. With total 1000 and "bytes=400-", from is 400, length is 600 and the header is
        // "bytes 400-999/1000"; a start of 1000 or more gets the whole reply with its own status.
        if (!request.ranges.empty() && response.provider && request.ranges[0].first >= 0 &&
            static_cast<std::size_t>(request.ranges[0].first) < total) {
            from = static_cast<std::size_t>(request.ranges[0].first);
            length = total - from;
            response.status = 206;
            response.set_header("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(total - 1) +
                                                     "/" + std::to_string(total));
        }
        std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
        for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
        // A chunked reply carries no Content-Length, since its size is unknown until done is
        // called.
        head += response.chunked ? "Transfer-Encoding: chunked\r\n" : "Content-Length: " + std::to_string(length) + "\r\n";
        head += "Connection: close\r\n\r\n";
        // If the head cannot be sent, no body is tried and the releaser is told false.
        bool whole = RawSocketServer::Send(socket, head);
        if (whole && response.provider) {
            whole = sendFromProvider(socket, response.provider, from, total);
        } else if (whole && response.chunked) {
            whole = sendChunked(socket, response.chunked);
        } else if (whole) {
            whole = RawSocketServer::Send(socket, response.body);
        }
        if (response.releaser) response.releaser(whole);
    }

    // Calls the provider again and again with the current offset and the bytes still due, until
    // writes have carried the offset to total. A provider that returns true without writing is
    // asked again at the same offset.
    static bool sendFromProvider(RawSocketServer::Socket socket, const ContentProvider& provider, std::size_t from,
                                 std::size_t total) {
        std::size_t offset = from;
        bool sent = true;
        DataSink sink;
        sink.write = [&](const char* data, std::size_t size) {
            sent = RawSocketServer::Send(socket, std::string(data, size));
            if (sent) offset += size;
            return sent;
        };
        sink.done = [] {};
        while (offset < total) {
            if (!provider(offset, total - offset, sink) || !sent) return false;
        }
        return true;
    }

    // Each write becomes one chunk, with its size in hex on its own line: 26 bytes go out as
    // "1a\r\n", the data, then "\r\n". After done, the zero-size chunk ends the body.
    static bool sendChunked(RawSocketServer::Socket socket, const ChunkedProvider& provider) {
        std::size_t offset = 0;
        bool sent = true;
        bool finished = false;
        DataSink sink;
        sink.write = [&](const char* data, std::size_t size) {
            char length[32];
            std::snprintf(length, sizeof length, "%zx\r\n", size);
            sent = RawSocketServer::Send(socket, length + std::string(data, size) + "\r\n");
            if (sent) offset += size;
            return sent;
        };
        sink.done = [&] { finished = true; };
        while (!finished) {
            if (!provider(offset, sink) || !sent) return false;
        }
        return RawSocketServer::Send(socket, "0\r\n\r\n");
    }

    // Codes not listed get the phrase "Status".
    static const char* reason(int status) {
        switch (status) {
            case 200: return "OK";
            case 206: return "Partial Content";
            case 302: return "Found";
            case 404: return "Not Found";
            case 500: return "Internal Server Error";
            default: return "Status";
        }
    }

    // Read without the lock by connection threads, so every route is added before requests arrive.
    std::map<std::string, Handler> routes_;
    std::unique_ptr<RawSocketServer> raw_;
    std::mutex mutex_;
    bool stopping_ = false;
    // Sockets of connections still being served; stop shuts these down.
    std::set<RawSocketServer::Socket> open_;
    // Appended by hand under the lock; joined by stop only after the raw server is gone.
    std::vector<std::thread> connections_;
};

}  // namespace relaydesk::testing::web
