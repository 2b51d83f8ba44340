// The HTTP exchange on WinHTTP (Windows), synchronous on the worker thread. Every wait
// of WinHTTP is bounded by its own time-outs, set before each call to the time left
// until the exchange gives up; Abort closes the request handle, which ends a call
// that waits.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/text/AsciiCase.h"
#include "platform/transfer/HttpSession.h"
#include "platform/transfer/InternetTransfer.h"

namespace relaydesk::transfer {
namespace {

constexpr DWORD kReadSize = 256 * 1024;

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

class WinHttpSession final : public HttpSession {
public:
    ~WinHttpSession() override { closeHandles(); }

    void Send(const HttpRequest& request) override {
        closeHandles();
        request_ = request;
        beganOnHttps_ = text::StartsWithIgnoringAsciiCase(request.address, "https://");
        head_ = ResponseHead{};
        received_ = 0;
        sent_ = false;
    }

    Arrival Next(Clock::time_point, Clock::time_point giveUpAt) override {
        if (aborted_) return {Arrival::kNothingYet};
        if (!sent_) return sendAndReceiveHead(giveUpAt);
        HINTERNET request = currentRequest();
        if (request == nullptr) return {Arrival::kNothingYet};
        const int wait = millisecondsUntil(giveUpAt);
        WinHttpSetTimeouts(request, 0, static_cast<int>(request_.connectTimeout.count()), wait, wait);
        DWORD got = 0;
        if (!WinHttpReadData(request, buffer_.data(), kReadSize, &got)) return failed(GetLastError());
        if (got == 0) {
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
        received_ += got;
        return {Arrival::kBody, buffer_.data(), got};
    }

    const ResponseHead& Head() const override { return head_; }
    HttpFailure Failure() const override { return failure_; }

    void Abort() override {
        aborted_ = true;
        std::lock_guard lock(mutex_);
        if (request_handle_ != nullptr) WinHttpCloseHandle(request_handle_);
        request_handle_ = nullptr;
    }

private:
    Arrival failed(DWORD error) {
        failure_ = failureFor(error, beganOnHttps_);
        return {Arrival::kFailed};
    }

    HINTERNET currentRequest() {
        std::lock_guard lock(mutex_);
        return request_handle_;
    }

    void closeHandles() {
        {
            std::lock_guard lock(mutex_);
            if (request_handle_ != nullptr) WinHttpCloseHandle(request_handle_);
            request_handle_ = nullptr;
        }
        if (connection_ != nullptr) WinHttpCloseHandle(connection_);
        if (session_ != nullptr) WinHttpCloseHandle(session_);
        connection_ = session_ = nullptr;
    }

    // Opens the session with the system's proxy settings: the automatic ones where
    // this Windows has them (8.1 and later), else the configured ones.
    bool openSession() {
        session_ = WinHttpOpen(L"Relaydesk", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0);
        if (session_ == nullptr)
            session_ = WinHttpOpen(L"Relaydesk", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                   WINHTTP_NO_PROXY_BYPASS, 0);
        return session_ != nullptr;
    }

    Arrival sendAndReceiveHead(Clock::time_point giveUpAt) {
        sent_ = true;
        const std::wstring address = widened(request_.address);
        URL_COMPONENTS parts{};
        parts.dwStructSize = sizeof parts;
        parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
        if (!WinHttpCrackUrl(address.c_str(), 0, 0, &parts)) return failed(GetLastError());
        if (parts.dwHostNameLength == 0) return failed(ERROR_WINHTTP_INVALID_URL);
        const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
        // The path and query go out as written.
        std::wstring object(parts.lpszUrlPath, parts.dwUrlPathLength);
        object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
        if (object.empty()) object = L"/";

        if (!openSession()) return failed(GetLastError());
        const int connectWait = static_cast<int>(request_.connectTimeout.count());
        const int wait = millisecondsUntil(giveUpAt);
        WinHttpSetTimeouts(session_, 0, connectWait, wait, wait);
        connection_ = WinHttpConnect(session_, host.c_str(), parts.nPort, 0);
        if (connection_ == nullptr) return failed(GetLastError());
        HINTERNET request = WinHttpOpenRequest(
            connection_, L"GET", object.c_str(), nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
            (beganOnHttps_ ? WINHTTP_FLAG_SECURE : 0) | WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY);
        if (request == nullptr) return failed(GetLastError());
        {
            std::lock_guard lock(mutex_);
            request_handle_ = request;
            if (aborted_) {
                WinHttpCloseHandle(request_handle_);
                request_handle_ = nullptr;
                return {Arrival::kNothingYet};
            }
        }
        // A connection ends with its request: bytes a server sends beyond the body are
        // never read, nor taken for a later reply. Redirects from https go only to https.
        DWORD feature = WINHTTP_DISABLE_KEEP_ALIVE;
        WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &feature, sizeof feature);
        DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
        WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
        DWORD responseWait = static_cast<DWORD>(wait);
        WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseWait, sizeof responseWait);

        std::wstring extra;
        if (request_.rangeFrom)
            extra = L"Range: bytes=" + std::to_wstring(*request_.rangeFrom) + L"-\r\nIf-Range: " +
                    widened(request_.ifRange) + L"\r\n";
        if (!WinHttpSendRequest(request, extra.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : extra.c_str(),
                                static_cast<DWORD>(extra.size()), WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
            !WinHttpReceiveResponse(request, nullptr))
            return failed(GetLastError());
        if (!readHead(request)) return failed(GetLastError());
        if (beganOnHttps_ && leftHttps(request)) {
            failure_ = {kInsecureRedirect, "the server sent the request on to an address that is not https", false};
            return {Arrival::kFailed};
        }
        return {Arrival::kHead};
    }

    bool readHead(HINTERNET request) {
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
            TakeHeadLine(std::string_view(lines).substr(at, end - at), head_);
            at = end + 2;
        }
        head_.status = static_cast<int>(status);
        const std::string* coding = HeaderNamed(head_.headers, "Transfer-Encoding");
        const std::string* length = HeaderNamed(head_.headers, "Content-Length");
        if (length != nullptr && coding == nullptr) head_.contentLength = Decimal(*length);
        return true;
    }

    // Whether what began on https ended up anywhere else: the redirect that the policy
    // refused to follow (handed back as it is), or the address finally answered.
    bool leftHttps(HINTERNET request) {
        if (head_.status >= 300 && head_.status < 400) {
            const std::string* location = HeaderNamed(head_.headers, "Location");
            if (location != nullptr && text::StartsWithIgnoringAsciiCase(*location, "http:")) return true;
        }
        DWORD size = 0;
        WinHttpQueryOption(request, WINHTTP_OPTION_URL, nullptr, &size);
        std::wstring url(size / sizeof(wchar_t), L'\0');
        if (url.empty() || !WinHttpQueryOption(request, WINHTTP_OPTION_URL, url.data(), &size)) return false;
        return !text::StartsWithIgnoringAsciiCase(narrowed(url), "https://");
    }

    HttpRequest request_;
    bool beganOnHttps_ = false;
    bool sent_ = false;
    HINTERNET session_ = nullptr;
    HINTERNET connection_ = nullptr;
    std::mutex mutex_;
    HINTERNET request_handle_ = nullptr;  // closed by Abort from the owner's thread
    std::atomic<bool> aborted_{false};
    ResponseHead head_;
    std::uint64_t received_ = 0;
    std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(kReadSize);
    HttpFailure failure_;
};

}  // namespace

std::unique_ptr<HttpSession> HttpSession::Create() { return std::make_unique<WinHttpSession>(); }

}  // namespace relaydesk::transfer
