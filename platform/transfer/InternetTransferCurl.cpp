// Linux implementation of the transfer control: libcurl on a worker thread, the body
// handed over through a BodyPipe, events posted to the creating thread's Qt event loop.
#include "platform/transfer/InternetTransfer.h"

#include <curl/curl.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <atomic>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/error/RuntimeError.h"
#include "platform/transfer/BodyPipe.h"
#include "platform/transfer/RequestAddress.h"

namespace relaydesk::transfer {
namespace {

constexpr std::size_t kBodyBufferSize = 1024 * 1024;
constexpr long kReceiveBufferSize = 128 * 1024;
constexpr const char* kSource = "InternetTransfer";

struct Header {
    std::string name;
    std::string value;
};

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n";
    auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

RuntimeError failureFor(CURLcode code, const char* detail) {
    std::string why = (detail && *detail) ? detail : curl_easy_strerror(code);
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return RuntimeError(kBadUrl, "URL is malformed (" + why + ")", kSource);
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return RuntimeError(kCannotConnect, "Unable to connect to remote host (" + why + ")", kSource);
        case CURLE_OPERATION_TIMEDOUT:
            return RuntimeError(kTimedOut, "Request timed out (" + why + ")", kSource);
        case CURLE_FILESIZE_EXCEEDED:
            return RuntimeError(kReplyTooLarge, "The reply is larger than 16 MiB", kSource);
        default:
            return RuntimeError(kRequestFailed, "Request failed (" + why + ")", kSource);
    }
}

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One request: the curl handles, the body pipe and what the worker found out. The
// handles are made and freed by the owning thread; the worker only uses them.
struct Request {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    BodyPipe body{kBodyBufferSize};
    std::thread worker;
    std::atomic<bool> running{true};
    std::atomic<bool> cancelled{false};
    char errorText[CURL_ERROR_SIZE] = {};
    std::chrono::milliseconds stallTimeout{};
    std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();

    // Posts a state to the owner's thread; empty for OpenURL, which reports none.
    std::function<void(int)> notify;

    // The worker's own view of the response being received.
    std::vector<Header> incoming;
    bool headersPublished = false;

    // What the owner reads.
    mutable std::mutex mutex;
    std::vector<Header> headers;
    int responseCode = 0;
    std::optional<RuntimeError> failure;

    ~Request() {
        if (worker.joinable()) worker.join();
        if (multi && easy) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
    }

    void post(int state) {
        if (notify) notify(state);
    }

    // The final response's status and headers are in: make them readable and say so.
    void publishHeaders() {
        if (headersPublished) return;
        headersPublished = true;
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        {
            std::lock_guard lock(mutex);
            headers = std::move(incoming);
            responseCode = static_cast<int>(code);
        }
        post(icResponseCompleted);
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* self) {
        auto& request = *static_cast<Request*>(self);
        request.lastActivity = std::chrono::steady_clock::now();
        std::string_view line(data, size * count);
        if (line.starts_with("HTTP/")) {
            request.incoming.clear();  // a new response (after a redirect or a 1xx)
        } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
            request.incoming.push_back({std::string(trimmed(line.substr(0, colon))),
                                        std::string(trimmed(line.substr(colon + 1)))});
        }
        return size * count;
    }

    static size_t onBody(char* data, size_t size, size_t count, void* self) {
        auto& request = *static_cast<Request*>(self);
        request.publishHeaders();
        auto bytes = reinterpret_cast<const std::uint8_t*>(data);
        bool taken = request.body.Write(bytes, size * count);
        request.lastActivity = std::chrono::steady_clock::now();  // after any wait for room
        return taken ? size * count : 0;
    }

    // Drives the transfer until it ends, stalls or is cancelled; CURLE_OK when the
    // transfer itself decides the outcome.
    CURLcode drive() {
        using namespace std::chrono;
        lastActivity = steady_clock::now();
        int stillRunning = 1;
        while (!cancelled) {
            if (curl_multi_perform(multi, &stillRunning) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
            if (stillRunning == 0) return CURLE_OK;
            auto idle = duration_cast<milliseconds>(steady_clock::now() - lastActivity);
            if (idle >= stallTimeout) {
                std::snprintf(errorText, sizeof errorText, "nothing received for %lld ms",
                              static_cast<long long>(idle.count()));
                return CURLE_OPERATION_TIMEDOUT;
            }
            auto wait = std::min<milliseconds>(stallTimeout - idle, milliseconds(1000));
            curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()) + 1, nullptr);
        }
        return CURLE_OK;
    }

    void run() {
        post(icRequesting);
        CURLcode result = drive();
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE) result = message->data.result;
        }
        if (cancelled) {
            // The owner has given up on this request; it reports nothing more.
        } else if (result == CURLE_OK) {
            publishHeaders();
        } else {
            std::lock_guard lock(mutex);
            failure = failureFor(result, errorText);
        }
        body.Close();
        running = false;
        if (!cancelled && result != CURLE_OK) post(icError);
    }
};

std::shared_ptr<Request> prepareRequest(const std::string& url, const TransferSettings& settings,
                                        std::optional<std::size_t> sizeCap) {
    if (!NamesWebScheme(url))
        throw RuntimeError(kBadUrl, "URL is malformed (the address does not start with http:// or https://)",
                           kSource);
    initialiseCurlOnce();
    auto request = std::make_shared<Request>();
    request->easy = curl_easy_init();
    request->multi = curl_multi_init();
    if (!request->easy || !request->multi)
        throw RuntimeError(kRequestFailed, "Request failed (the HTTP client could not start)", kSource);

    CURL* easy = request->easy;
    const std::string address = EncodeRequestAddress(url);
    curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);  // the path goes out as written
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Relaydesk");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);  // a cancel never waits for a name lookup
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.certificateAuthorities.empty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, settings.certificateAuthorities.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connectTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    if (sizeCap) curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(*sizeCap));
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, request->errorText);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Request::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, request.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Request::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, request.get());
    curl_multi_add_handle(request->multi, easy);
    request->stallTimeout = settings.stallTimeout;
    return request;
}

// Lets the event loop of the calling thread handle what is waiting.
void yieldToEventLoop() {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
}

}  // namespace

struct InternetTransfer::Impl {
    TransferSettings settings;
    StateChangedHandler stateChanged;
    std::unique_ptr<QObject> eventTarget = std::make_unique<QObject>();  // on the creating thread
    std::shared_ptr<Request> request;
    std::uint64_t generation = 0;  // events of an older generation are dropped

    void start(const std::string& url, bool reportStates, std::optional<std::size_t> sizeCap) {
        if (request && request->running && !request->cancelled)
            throw RuntimeError(kStillExecuting, "Still executing last request", kSource);
        request.reset();  // joins the finished worker and frees its handles
        auto next = prepareRequest(url, settings, sizeCap);
        const std::uint64_t current = ++generation;
        if (reportStates) {
            next->notify = [this, current, target = eventTarget.get()](int state) {
                QMetaObject::invokeMethod(
                    target, [this, current, state] { deliver(current, state); }, Qt::QueuedConnection);
            };
        }
        Request* raw = next.get();
        next->worker = std::thread([raw] { raw->run(); });
        request = std::move(next);
    }

    void deliver(std::uint64_t from, int state) {
        if (from != generation || !stateChanged) return;
        StateChangedHandler handler = stateChanged;  // the handler may replace itself
        handler(state);
    }

    void cancel() {
        if (!request) return;
        ++generation;
        request->cancelled = true;
        request->body.Abandon();
        curl_multi_wakeup(request->multi);
        if (request->worker.joinable()) request->worker.join();
    }
};

InternetTransfer::InternetTransfer(TransferSettings settings) : impl_(std::make_unique<Impl>()) {
    impl_->settings = std::move(settings);
}

InternetTransfer::~InternetTransfer() {
    impl_->cancel();
}

void InternetTransfer::SetStateChanged(StateChangedHandler handler) {
    impl_->stateChanged = std::move(handler);
}

std::string InternetTransfer::OpenURL(const std::string& url) {
    impl_->start(url, false, kOpenUrlReplyCap);
    std::shared_ptr<Request> request = impl_->request;
    std::string reply;
    Bytes piece;
    while (request->body.Read(piece, 256 * 1024) > 0) {
        if (reply.size() + piece.size() > kOpenUrlReplyCap) {
            impl_->cancel();
            throw RuntimeError(kReplyTooLarge, "The reply is larger than 16 MiB", "InternetTransfer.OpenURL");
        }
        reply.append(piece.begin(), piece.end());
        piece.clear();
    }
    request->worker.join();
    std::lock_guard lock(request->mutex);
    if (request->failure) throw request->failure->raisedAgainBy("InternetTransfer.OpenURL");
    return reply;
}

void InternetTransfer::Execute(const std::string& url, const std::string& verb) {
    if (verb != "GET")
        throw RuntimeError(kBadUrl, "Only the GET verb is supported", "InternetTransfer.Execute");
    impl_->start(url, true, std::nullopt);
}

std::string InternetTransfer::GetHeader(const std::string& name) const {
    if (!impl_->request) return {};
    std::lock_guard lock(impl_->request->mutex);
    for (const Header& header : impl_->request->headers) {
        if (equalIgnoringCase(header.name, name)) return header.value;
    }
    return {};
}

int InternetTransfer::ResponseCode() const {
    if (!impl_->request) return 0;
    std::lock_guard lock(impl_->request->mutex);
    return impl_->request->responseCode;
}

InternetTransfer::Bytes InternetTransfer::GetChunk(std::size_t size) {
    std::shared_ptr<Request> request = impl_->request;  // stays alive if an event replaces it
    if (!request || size == 0) return {};
    auto raiseCancelled = [] {
        throw RuntimeError(kCancelled, "Request cancelled", "InternetTransfer.GetChunk");
    };
    if (request->cancelled) raiseCancelled();

    Bytes chunk;
    if (request->body.Read(chunk, size, yieldToEventLoop) > 0) return chunk;
    if (request->cancelled) raiseCancelled();
    std::lock_guard lock(request->mutex);
    if (request->failure) throw request->failure->raisedAgainBy("InternetTransfer.GetChunk");
    return {};
}

bool InternetTransfer::StillExecuting() const {
    const auto& request = impl_->request;
    return request && request->running && !request->cancelled;
}

void InternetTransfer::Cancel() {
    impl_->cancel();
}

}  // namespace relaydesk::transfer
