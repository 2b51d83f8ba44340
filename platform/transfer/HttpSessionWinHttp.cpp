// The HTTP exchange on WinHTTP (Windows). The WinHTTP calls are synchronous, each
// bounded by WinHTTP's own time-outs, and run on a thread of the exchange's own: it
// sends the request, reads the head, then reads the body as it comes into a bounded
// queue, which the worker empties in batches while it waits in slices (so it can watch
// the rate floor and the deadlines, and hand-overs between the two threads stay few).
// A synchronous call cannot be ended promptly from outside (Windows documents closing
// the handle only for asynchronous requests, and under Wine a blocked read goes on
// after its handle was closed): an exchange that is given up leaves its call to end on
// that thread, which then closes the handles.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <thread>
#include <mutex>
#include <string>
#include <vector>

#include "platform/text/AsciiCase.h"
#include "platform/transfer/HttpSession.h"
#include "platform/transfer/InternetTransfer.h"

namespace relaydesk::transfer {
namespace {

constexpr DWORD kReadSize = 256 * 1024;
// The reading thread waits while this much is queued; the worker wakes for a batch of
// kBatchSize, or for what has come within kBatchWait.
constexpr std::size_t kQueueSize = 1024 * 1024;
constexpr std::size_t kBatchSize = 128 * 1024;
constexpr auto kBatchWait = std::chrono::milliseconds(5);

// The addresses are in their wire form (RequestAddress.h): ASCII only.
std::wstring widened(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string narrowed(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

HttpFailure failureFor(DWORD error, bool beganOnHttps) {
    const std::string why = "WinHTTP error " + std::to_string(error);
    switch (error) {
        case ERROR_WINHTTP_INVALID_URL:
        case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
            return {kBadUrl, why, false};
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
            return {kCannotConnect, why, false};
        case ERROR_WINHTTP_CANNOT_CONNECT:
            return {kCannotConnect, why, true};
        case ERROR_WINHTTP_TIMEOUT:
            return {kTimedOut, why, true};
        // The connection broke off, or closed before a reply.
        case ERROR_WINHTTP_CONNECTION_ERROR:
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
            return {kRequestFailed, why, true};
        // Windows documents ERROR_WINHTTP_SECURE_FAILURE for a certificate it cannot
        // verify; Wine answers ERROR_WINHTTP_SECURE_CHANNEL_ERROR.
        case ERROR_WINHTTP_SECURE_FAILURE:
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
        case ERROR_WINHTTP_SECURE_INVALID_CA:
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
        case ERROR_WINHTTP_SECURE_INVALID_CERT:
        case ERROR_WINHTTP_SECURE_CERT_REVOKED:
        case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
            return {kCertificateRefused, why, false};
        case ERROR_WINHTTP_REDIRECT_FAILED:
            return {beganOnHttps ? kInsecureRedirect : kRequestFailed, why, false};
        default:
            return {kRequestFailed, why, false};
    }
}

// Milliseconds from now to `until`, at least 1 (0 would mean "no time-out").
int millisecondsUntil(std::chrono::steady_clock::time_point until) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 1, 0x7fffffff));
}

// WinHTTP's own time-outs stand behind the worker's: they end a call a little after
// the worker would have given up on it.
constexpr auto kTimeoutMargin = std::chrono::seconds(1);

// One exchange: its handles, what its thread found, and the body queued for the
// worker. Shared by the session and the thread, so an exchange given up lives until its
// call ends.
struct Exchange {
    HttpRequest request;
    bool beganOnHttps = false;
    // How long the worker lets the exchange go without a byte, from its last Next:
    // WinHTTP's time-outs, under `mutex`.
    std::chrono::milliseconds allowance{std::chrono::seconds(30)};

    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;    // the worker asked for the exchange
    bool abandoned = false;  // the session has gone
    HINTERNET session = nullptr;
    HINTERNET connection = nullptr;
    HINTERNET requestHandle = nullptr;

    bool headIn = false;
    ResponseHead head;
    bool leftHttps = false;
    std::vector<std::uint8_t> queued;  // body bytes not yet taken by the worker
    bool ended = false;                // the body or the exchange is over
    DWORD error = 0;                   // why it ended, 0: the body came to its end

    // Closes the handles (under `mutex`). A call that runs on them ends with an error.
    void closeHandles() {
        for (HINTERNET* handle : {&requestHandle, &connection, &session}) {
            if (*handle != nullptr) WinHttpCloseHandle(*handle);
            *handle = nullptr;
        }
    }

    // WinHTTP's time-outs for the next call (under `mutex`).
    int timeout() const {
        return millisecondsUntil(std::chrono::steady_clock::now() + allowance + kTimeoutMargin);
    }

    void finish(DWORD why) {
        std::lock_guard lock(mutex);
        ended = true;
        error = why;
        changed.notify_all();
    }

    static void serve(const std::shared_ptr<Exchange>& self);
};

// Opens the session with the system's proxy settings: the automatic ones where this
// Windows has them (8.1 and later), else the configured ones.
HINTERNET openSession() {
    HINTERNET session = WinHttpOpen(L"Relaydesk", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, 0);
    if (session == nullptr)
        session = WinHttpOpen(L"Relaydesk", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0);
    return session;
}

bool readHead(HINTERNET request, ResponseHead& head) {
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return false;
    size = 0;
    WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
                        WINHTTP_NO_HEADER_INDEX);
    std::wstring raw(size / sizeof(wchar_t), L'\0');
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, raw.data(),
                             &size, WINHTTP_NO_HEADER_INDEX))
        return false;
    raw.resize(size / sizeof(wchar_t));
    const std::string lines = narrowed(raw);
    for (std::size_t at = 0; at < lines.size();) {
        std::size_t end = lines.find("\r\n", at);
        if (end == std::string::npos) end = lines.size();
        TakeHeadLine(std::string_view(lines).substr(at, end - at), head);
        at = end + 2;
    }
    head.status = static_cast<int>(status);
    const std::string* coding = HeaderNamed(head.headers, "Transfer-Encoding");
    const std::string* length = HeaderNamed(head.headers, "Content-Length");
    if (length != nullptr && coding == nullptr) head.contentLength = Decimal(*length);
    return true;
}

// Whether what began on https ended up anywhere else: the redirect that the policy
// refused to follow (handed back as it is), or the address finally answered.
bool leftHttps(HINTERNET request, const ResponseHead& head) {
    if (head.status >= 300 && head.status < 400) {
        const std::string* location = HeaderNamed(head.headers, "Location");
        if (location != nullptr && text::StartsWithIgnoringAsciiCase(*location, "http:")) return true;
    }
    DWORD size = 0;
    WinHttpQueryOption(request, WINHTTP_OPTION_URL, nullptr, &size);
    std::wstring url(size / sizeof(wchar_t), L'\0');
    if (url.empty() || !WinHttpQueryOption(request, WINHTTP_OPTION_URL, url.data(), &size)) return false;
    return !text::StartsWithIgnoringAsciiCase(narrowed(url), "https://");
}

// The first call of an exchange: connects, sends the request and reads the final
// response's head. Sets `error` (0 when it succeeded).
DWORD sendAndReceiveHead(Exchange& exchange) {
    const HttpRequest& wire = exchange.request;
    const std::wstring address = widened(wire.address);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(address.c_str(), 0, 0, &parts)) return GetLastError();
    if (parts.dwHostNameLength == 0) return ERROR_WINHTTP_INVALID_URL;
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    // The path and query go out as written.
    std::wstring object(parts.lpszUrlPath, parts.dwUrlPathLength);
    object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (object.empty()) object = L"/";

    HINTERNET request = nullptr;
    {
        std::lock_guard lock(exchange.mutex);
        if (exchange.abandoned) return ERROR_WINHTTP_OPERATION_CANCELLED;
        exchange.session = openSession();
        if (exchange.session == nullptr) return GetLastError();
        const int wait = exchange.timeout();
        WinHttpSetTimeouts(exchange.session, 0, static_cast<int>(wire.connectTimeout.count()), wait, wait);
        exchange.connection = WinHttpConnect(exchange.session, host.c_str(), parts.nPort, 0);
        if (exchange.connection == nullptr) return GetLastError();
        exchange.requestHandle = WinHttpOpenRequest(
            exchange.connection, L"GET", object.c_str(), nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
            (exchange.beganOnHttps ? WINHTTP_FLAG_SECURE : 0) | WINHTTP_FLAG_ESCAPE_DISABLE |
                WINHTTP_FLAG_ESCAPE_DISABLE_QUERY);
        if (exchange.requestHandle == nullptr) return GetLastError();
        request = exchange.requestHandle;
        // A connection ends with its request: bytes a server sends beyond the body are
        // never read, nor taken for a later reply. Redirects from https go only to https.
        DWORD feature = WINHTTP_DISABLE_KEEP_ALIVE;
        WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &feature, sizeof feature);
        DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
        WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
        DWORD responseWait = static_cast<DWORD>(wait);
        WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseWait, sizeof responseWait);
    }
    std::wstring extra;
    if (wire.rangeFrom)
        extra = L"Range: bytes=" + std::to_wstring(*wire.rangeFrom) + L"-\r\nIf-Range: " + widened(wire.ifRange) +
                L"\r\n";
    if (!WinHttpSendRequest(request, extra.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : extra.c_str(),
                            static_cast<DWORD>(extra.size()), WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(request, nullptr) || !readHead(request, exchange.head))
        return GetLastError();
    exchange.leftHttps = exchange.beganOnHttps && leftHttps(request, exchange.head);
    return 0;
}

// Reads the body into the queue as it comes, each piece as soon as there is one (a
// read returns only once its buffer is full: asking first what has come hands on every
// piece as it arrives). Stops at the announced length: bytes a server sends beyond it
// are never read (WinHTTP under Wine may hand them on when the connection is not kept).
DWORD streamBody(Exchange& exchange) {
    std::vector<std::uint8_t> piece(kReadSize);
    std::uint64_t left = exchange.head.contentLength.value_or(UINT64_MAX);
    while (left > 0) {
        HINTERNET request = nullptr;
        {
            std::unique_lock lock(exchange.mutex);
            exchange.changed.wait(lock, [&] { return exchange.queued.size() < kQueueSize || exchange.abandoned; });
            if (exchange.abandoned) return ERROR_WINHTTP_OPERATION_CANCELLED;
            request = exchange.requestHandle;
            if (request == nullptr) return ERROR_WINHTTP_OPERATION_CANCELLED;
            const int wait = exchange.timeout();
            WinHttpSetTimeouts(request, 0, static_cast<int>(exchange.request.connectTimeout.count()), wait, wait);
        }
        DWORD ready = 0;
        if (!WinHttpQueryDataAvailable(request, &ready)) return GetLastError();
        if (ready == 0) return 0;
        DWORD got = 0;
        const DWORD most = static_cast<DWORD>(std::min<std::uint64_t>({ready, kReadSize, left}));
        if (!WinHttpReadData(request, piece.data(), most, &got)) return GetLastError();
        if (got == 0) return 0;
        left -= got;
        std::lock_guard lock(exchange.mutex);
        const bool wasEmpty = exchange.queued.empty();
        exchange.queued.insert(exchange.queued.end(), piece.begin(), piece.begin() + got);
        if (wasEmpty || exchange.queued.size() >= kBatchSize) exchange.changed.notify_all();
    }
    return 0;
}

void Exchange::serve(const std::shared_ptr<Exchange>& self) {
    {
        std::unique_lock lock(self->mutex);
        self->changed.wait(lock, [&] { return self->started || self->abandoned; });
    }
    DWORD why = sendAndReceiveHead(*self);
    {
        std::lock_guard lock(self->mutex);
        self->headIn = why == 0;
        self->changed.notify_all();
    }
    if (why == 0 && !self->leftHttps) why = streamBody(*self);
    self->finish(why);
    std::unique_lock lock(self->mutex);
    self->changed.wait(lock, [&] { return self->abandoned; });
    self->closeHandles();
}

class WinHttpSession final : public HttpSession {
public:
    ~WinHttpSession() override { abandon(); }

    void Send(const HttpRequest& request) override {
        abandon();
        auto next = std::make_shared<Exchange>();
        next->request = request;
        next->beganOnHttps = text::StartsWithIgnoringAsciiCase(request.address, "https://");
        std::thread(&Exchange::serve, next).detach();
        {
            std::lock_guard owner(exchangeMutex_);
            exchange_ = std::move(next);
        }
        head_ = ResponseHead{};
        headGiven_ = false;
        received_ = 0;
    }

    Arrival Next(Clock::time_point wakeBy, Clock::time_point giveUpAt) override {
        if (aborted_ || !exchange_) return {Arrival::kNothingYet};
        Exchange& exchange = *exchange_;
        std::unique_lock lock(exchange.mutex);
        exchange.allowance = std::chrono::ceil<std::chrono::milliseconds>(giveUpAt - Clock::now());
        if (!exchange.started) {
            exchange.started = true;
            exchange.changed.notify_all();
        }
        if (!headGiven_) {
            if (!exchange.changed.wait_until(lock, wakeBy, [&] { return exchange.headIn || exchange.ended; }))
                return {Arrival::kNothingYet};
            if (!exchange.headIn) return failed(exchange.error);
            headGiven_ = true;
            head_ = exchange.head;
            if (exchange.leftHttps) {
                failure_ = {kInsecureRedirect, "the server sent the request on to an address that is not https",
                            false};
                return {Arrival::kFailed};
            }
            return {Arrival::kHead};
        }
        // A batch, or what has come within a moment, or the end.
        const auto batchBy = std::min(wakeBy, Clock::now() + kBatchWait);
        exchange.changed.wait_until(lock, batchBy,
                                    [&] { return exchange.queued.size() >= kBatchSize || exchange.ended; });
        if (exchange.queued.empty())
            exchange.changed.wait_until(lock, wakeBy, [&] { return !exchange.queued.empty() || exchange.ended; });
        if (!exchange.queued.empty()) {
            handing_.swap(exchange.queued);
            exchange.queued.clear();
            exchange.changed.notify_all();  // room for the reading thread
            received_ += handing_.size();
            return {Arrival::kBody, handing_.data(), handing_.size()};
        }
        if (!exchange.ended) return {Arrival::kNothingYet};
        if (exchange.error != 0) return failed(exchange.error);
        // WinHTTP ends a body that the server closed early like a whole one.
        if (head_.contentLength && received_ < *head_.contentLength) {
            failure_ = {kRequestFailed,
                        "the body ended after " + std::to_string(received_) + " of " +
                            std::to_string(*head_.contentLength) + " bytes",
                        true};
            return {Arrival::kFailed};
        }
        return {Arrival::kEnd};
    }

    const ResponseHead& Head() const override { return head_; }
    HttpFailure Failure() const override { return failure_; }

    void Close() override { abandon(); }

    // Closes the request: a call that waits on it ends with an error where WinHTTP
    // allows (the worker does not wait for it either way).
    void Abort() override {
        aborted_ = true;
        std::lock_guard owner(exchangeMutex_);
        if (!exchange_) return;
        std::lock_guard lock(exchange_->mutex);
        exchange_->closeHandles();
    }

private:
    Arrival failed(DWORD error) {
        failure_ = failureFor(error, exchange_->beganOnHttps);
        return {Arrival::kFailed};
    }

    // Leaves the current exchange to its thread, which closes its handles once its
    // call has ended.
    void abandon() {
        std::lock_guard owner(exchangeMutex_);
        if (!exchange_) return;
        {
            std::lock_guard lock(exchange_->mutex);
            exchange_->abandoned = true;
            exchange_->changed.notify_all();
        }
        exchange_.reset();
    }

    std::mutex exchangeMutex_;  // exchange_ is replaced by the worker while Abort may read it
    std::shared_ptr<Exchange> exchange_;
    std::atomic<bool> aborted_{false};
    bool headGiven_ = false;
    ResponseHead head_;
    std::vector<std::uint8_t> handing_;  // the batch handed on by the last Next
    std::uint64_t received_ = 0;
    HttpFailure failure_;
};

}  // namespace

std::unique_ptr<HttpSession> HttpSession::Create() { return std::make_unique<WinHttpSession>(); }

}  // namespace relaydesk::transfer
