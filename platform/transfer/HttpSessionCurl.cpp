// The HTTP exchange on libcurl (Linux): one easy handle driven through a multi handle,
// so that every wait is a poll the worker can end early. The body's writes gather in a
// piece that is handed on whole; curl is paused only while a full piece waits.
#include "platform/transfer/HttpSession.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/error/RuntimeError.h"
#include "platform/text/AsciiCase.h"
#include "platform/transfer/InternetTransfer.h"

namespace relaydesk::transfer {
namespace {

constexpr long kReceiveBufferSize = 128 * 1024;
// The body bytes gathered before curl is paused: a few receive buffers, handed on
// together, so that curl is seldom paused and each hand-over carries much.
constexpr std::size_t kPieceLimit = 4 * kReceiveBufferSize;

HttpFailure failureFor(CURLcode code, const char* detail, bool beganOnHttps) {
    std::string why = (detail && *detail) ? detail : curl_easy_strerror(code);
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
            // The first address was checked to be http or https: on https this is a
            // redirect to an address the request may not follow.
            return {beganOnHttps ? kInsecureRedirect : kBadUrl, why, false};
        case CURLE_URL_MALFORMAT:
            return {kBadUrl, why, false};
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return {kCertificateRefused, why, false};
        case CURLE_COULDNT_CONNECT:
            return {kCannotConnect, why, true};
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
            return {kCannotConnect, why, false};
        case CURLE_OPERATION_TIMEDOUT:
            return {kTimedOut, why, true};
        // The connection broke off or nothing came: a later try may not meet it.
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return {kRequestFailed, why, true};
        default:
            return {kRequestFailed, why, false};
    }
}

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

class CurlSession final : public HttpSession {
public:
    CurlSession() {
        initialiseCurlOnce();
        easy_ = curl_easy_init();
        multi_ = curl_multi_init();
        if (!easy_ || !multi_)
            throw RuntimeError(kRequestFailed, "Request failed (the HTTP client could not start)", "InternetTransfer");
    }

    ~CurlSession() override {
        if (added_) curl_multi_remove_handle(multi_, easy_);
        if (easy_) curl_easy_cleanup(easy_);
        if (multi_) curl_multi_cleanup(multi_);
        curl_slist_free_all(requestHeaders_);
    }

    void Send(const HttpRequest& request) override {
        Close();
        held_.clear();
        heldHandedOn_ = paused_ = headGiven_ = finished_ = false;
        headBytes_ = 0;
        incoming_ = head_ = ResponseHead{};
        errorText_[0] = '\0';

        CURL* easy = easy_;
        curl_easy_setopt(easy, CURLOPT_URL, request.address.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);  // the path goes out as written
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // What began encrypted stays encrypted: a request on https follows only https.
        beganOnHttps_ = text::StartsWithIgnoringAsciiCase(request.address, "https://");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, beganOnHttps_ ? "https" : "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
        // A connection ends with its request: whatever a server sends after the body
        // (bytes beyond its Content-Length) is never read, nor taken for a later reply.
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(easy, CURLOPT_USERAGENT, "Relaydesk");
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);  // a cancel never waits for a name lookup
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(easy, CURLOPT_CAINFO,
                         request.certificateAuthorities.empty() ? nullptr : request.certificateAuthorities.c_str());
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText_);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlSession::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlSession::onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);

        curl_slist_free_all(requestHeaders_);
        requestHeaders_ = nullptr;
        if (request.rangeFrom) {
            const std::string range = std::to_string(*request.rangeFrom) + "-";
            curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());
            requestHeaders_ = curl_slist_append(nullptr, ("If-Range: " + request.ifRange).c_str());
        } else {
            curl_easy_setopt(easy, CURLOPT_RANGE, nullptr);
        }
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, requestHeaders_);
        curl_multi_add_handle(multi_, easy);
        added_ = true;
    }

    Arrival Next(Clock::time_point wakeBy, Clock::time_point) override {
        if (heldHandedOn_) {
            held_.clear();
            heldHandedOn_ = false;
        }
        for (;;) {
            if (!held_.empty() || (finished_ && result_ == CURLE_OK)) {
                // The first body byte, or the end of an empty body, tells that the head
                // just read is the final one.
                if (!headGiven_) {
                    takeHead();
                    return {Arrival::kHead};
                }
                if (held_.empty()) return {Arrival::kEnd};
                heldHandedOn_ = true;
                return {Arrival::kBody, held_.data(), held_.size()};
            }
            if (headBytes_ > 0) {
                Arrival arrival{Arrival::kHeadBytes, nullptr, headBytes_};
                headBytes_ = 0;
                return arrival;
            }
            if (finished_) {
                failure_ = failureFor(result_, errorText_, beganOnHttps_);
                return {Arrival::kFailed};
            }
            if (aborted_) return {Arrival::kNothingYet};
            if (paused_) {
                // The piece refused while another was held comes again now.
                paused_ = false;
                curl_easy_pause(easy_, CURLPAUSE_CONT);
                continue;
            }
            int stillRunning = 1;
            if (curl_multi_perform(multi_, &stillRunning) != CURLM_OK) {
                failure_ = failureFor(CURLE_OUT_OF_MEMORY, nullptr, beganOnHttps_);
                return {Arrival::kFailed};
            }
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
                if (message->msg == CURLMSG_DONE) {
                    finished_ = true;
                    result_ = message->data.result;
                }
            }
            if (!held_.empty() || headBytes_ > 0 || finished_) continue;
            const auto now = Clock::now();
            if (now >= wakeBy) return {Arrival::kNothingYet};
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wakeBy - now);
            curl_multi_poll(multi_, nullptr, 0, static_cast<int>(wait.count()), nullptr);
        }
    }

    const ResponseHead& Head() const override { return head_; }
    HttpFailure Failure() const override { return failure_; }

    void Close() override {
        if (added_) curl_multi_remove_handle(multi_, easy_);
        added_ = false;
    }

    void Abort() override {
        aborted_ = true;
        curl_multi_wakeup(multi_);
    }

private:
    void takeHead() {
        headGiven_ = true;
        head_ = std::move(incoming_);
        incoming_ = ResponseHead{};
        long code = 0;
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
        head_.status = static_cast<int>(code);
        curl_off_t length = -1;
        curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length >= 0) head_.contentLength = static_cast<std::uint64_t>(length);
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* self) {
        auto& session = *static_cast<CurlSession*>(self);
        session.headBytes_ += size * count;
        TakeHeadLine(std::string_view(data, size * count), session.incoming_);
        return size * count;
    }

    static size_t onBody(char* data, size_t size, size_t count, void* self) {
        auto& session = *static_cast<CurlSession*>(self);
        if (session.aborted_) return 0;
        if (session.heldHandedOn_ || session.held_.size() >= kPieceLimit) {
            session.paused_ = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        const auto bytes = reinterpret_cast<const std::uint8_t*>(data);
        session.held_.insert(session.held_.end(), bytes, bytes + size * count);
        return size * count;
    }

    CURL* easy_ = nullptr;
    CURLM* multi_ = nullptr;
    bool added_ = false;
    curl_slist* requestHeaders_ = nullptr;
    char errorText_[CURL_ERROR_SIZE] = {};
    bool beganOnHttps_ = false;
    std::atomic<bool> aborted_{false};

    ResponseHead incoming_;  // the head being read
    ResponseHead head_;      // the final one
    bool headGiven_ = false;
    std::size_t headBytes_ = 0;  // head bytes not yet reported
    std::vector<std::uint8_t> held_;  // body bytes gathered, waiting to be handed on
    bool heldHandedOn_ = false;
    bool paused_ = false;
    bool finished_ = false;
    CURLcode result_ = CURLE_OK;
    HttpFailure failure_;
};

}  // namespace

std::unique_ptr<HttpSession> HttpSession::Create() { return std::make_unique<CurlSession>(); }

}  // namespace relaydesk::transfer
