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
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/error/RuntimeError.h"
#include "platform/signing/Signing.h"
#include "platform/text/AsciiCase.h"
#include "platform/transfer/BodyPipe.h"
#include "platform/transfer/RequestAddress.h"
#include "platform/ui/Interruption.h"

namespace relaydesk::transfer {
namespace {

constexpr std::size_t kBodyBufferSize = 1024 * 1024;
constexpr long kReceiveBufferSize = 128 * 1024;
constexpr const char* kSource = "InternetTransfer";
// A write to the body pipe that took longer than this waited for the reader.
constexpr auto kWaitForReader = std::chrono::milliseconds(5);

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

// "HTTP/1.1 404 Not Found" gives "Not Found".
std::string_view statusTextOf(std::string_view statusLine) {
    auto version = statusLine.find(' ');
    if (version == std::string_view::npos) return {};
    auto number = statusLine.find(' ', version + 1);
    if (number == std::string_view::npos) return {};
    return trimmed(statusLine.substr(number + 1));
}

RuntimeError failureFor(CURLcode code, const char* detail, bool beganOnHttps) {
    std::string why = (detail && *detail) ? detail : curl_easy_strerror(code);
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
            // The first address was checked to be http or https: on https this is a
            // redirect to an address the request may not follow.
            if (beganOnHttps)
                return RuntimeError(kInsecureRedirect, "Redirect to an address that is not https refused (" + why + ")",
                                    kSource);
            return RuntimeError(kBadUrl, "URL is malformed (" + why + ")", kSource);
        case CURLE_URL_MALFORMAT:
            return RuntimeError(kBadUrl, "URL is malformed (" + why + ")", kSource);
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return RuntimeError(kCertificateRefused, "The server's certificate could not be verified (" + why + ")",
                                kSource);
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
            return RuntimeError(kCannotConnect, "Unable to connect to remote host (" + why + ")", kSource);
        case CURLE_OPERATION_TIMEDOUT:
            return RuntimeError(kTimedOut, "Request timed out (" + why + ")", kSource);
        case CURLE_FILESIZE_EXCEEDED:
            return RuntimeError(kReplyTooLarge, "The reply is larger than 16 MiB", kSource);
        default:
            return RuntimeError(kRequestFailed, "Request failed (" + why + ")", kSource);
    }
}

// Failures that a later try may not meet: the connection could not be made or broke
// off, or nothing arrived in time. A refused certificate or a bad address is final.
bool isTransient(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return true;
        default:
            return false;
    }
}

const std::string* headerNamed(const std::vector<Header>& headers, std::string_view name) {
    for (const Header& header : headers) {
        if (text::EqualIgnoringAsciiCase(header.name, name)) return &header.value;
    }
    return nullptr;
}

std::optional<std::uint64_t> decimal(std::string_view text) {
    if (text.empty() || text.size() > 19) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

// "bytes FIRST-LAST/TOTAL" (TOTAL may be "*").
struct ContentRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::optional<std::uint64_t> total;
};

std::optional<ContentRange> parseContentRange(std::string_view text) {
    constexpr std::string_view kUnit = "bytes ";
    if (!text.starts_with(kUnit)) return std::nullopt;
    text.remove_prefix(kUnit.size());
    const auto dash = text.find('-');
    const auto slash = text.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
    auto first = decimal(text.substr(0, dash));
    auto last = decimal(text.substr(dash + 1, slash - dash - 1));
    if (!first || !last || *last < *first) return std::nullopt;
    ContentRange range{*first, *last, std::nullopt};
    std::string_view total = text.substr(slash + 1);
    if (total != "*") {
        range.total = decimal(total);
        if (!range.total) return std::nullopt;
    }
    return range;
}

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One request: the curl handles, the body pipe and what the worker found out. The
// handles are made and freed by the owning thread; the worker only uses them.
struct Request {
    using Clock = std::chrono::steady_clock;

    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    BodyPipe body{kBodyBufferSize};
    std::thread worker;
    std::atomic<bool> running{true};
    std::atomic<bool> cancelled{false};
    char errorText[CURL_ERROR_SIZE] = {};
    bool beganOnHttps = false;
    std::chrono::milliseconds stallTimeout{};
    Clock::time_point lastActivity = Clock::now();

    // The rate floor: the average rate over the last lowSpeedTime, taken from samples
    // of (time, bytes received so far in this try).
    std::uint64_t lowSpeedLimit = 0;
    std::chrono::milliseconds lowSpeedTime{};
    std::uint64_t bytesCounted = 0;
    std::deque<std::pair<Clock::time_point, std::uint64_t>> rateSamples;

    // OpenURL: when it gives up while no byte of a reply has come.
    std::optional<Clock::time_point> replyDeadline;
    bool replyByteSeen = false;

    // Posts a state to the owner's thread; empty for OpenURL, which reports none.
    std::function<void(int)> notify;

    // The worker's own view of the response being received.
    std::vector<Header> incoming;
    std::string incomingStatusText;
    bool headersPublished = false;

    // Trying again. The pauses before each further try; empty for OpenURL, which
    // tries again itself. Cancel wakes a pause through `pauseWake`.
    std::vector<std::chrono::milliseconds> retryPauses;
    std::mutex pauseMutex;
    std::condition_variable pauseWake;
    std::atomic<int> retryAttempt{0};
    bool transient = false;  // the failure is one a later try may not meet
    curl_slist* requestHeaders = nullptr;
    std::uint64_t receivedThisTry = 0;

    // What the next reply is to be: the first one, the rest of the body, or the body
    // again from byte 0; kNothing once it has been accepted.
    enum class Awaiting { kFirstReply, kRest, kWholeAgain, kNothing };
    Awaiting awaiting = Awaiting::kFirstReply;
    // What a reply to a request for the rest must agree with: the body bytes handed on
    // so far and the first response's total length and validators.
    std::uint64_t delivered = 0;
    std::optional<std::uint64_t> totalLength;
    std::string entityTag;
    std::string lastModified;
    std::optional<std::uint64_t> bodyLimit;
    // A failure the control decided itself (a resume refused, a body above its limit,
    // too slow, the reply deadline): the request ends with no further try.
    std::optional<RuntimeError> verdict;

    // The SHA-256 of the body handed on, taken here on the worker, beside the reader's
    // own work (downloads only).
    std::unique_ptr<signing::StreamingDigest> bodyDigest;

    // What the owner reads.
    mutable std::mutex mutex;
    std::vector<Header> headers;
    int responseCode = 0;
    std::string statusText;
    std::optional<RuntimeError> failure;
    std::optional<signing::Digest> digestOfBody;  // once the whole body is in

    ~Request() {
        if (worker.joinable()) worker.join();
        if (multi && easy) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
        curl_slist_free_all(requestHeaders);
    }

    void post(int state) {
        if (notify) notify(state);
    }

    // Takes the status, length, validators and headers of the reply just received and
    // makes them readable; returns its status.
    int takeReplyHeaders() {
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        curl_off_t length = -1;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        totalLength = length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length)) : std::nullopt;
        const std::string* tag = headerNamed(incoming, "ETag");
        entityTag = tag != nullptr ? *tag : std::string();
        const std::string* date = headerNamed(incoming, "Last-Modified");
        lastModified = date != nullptr ? *date : std::string();
        {
            std::lock_guard lock(mutex);
            headers = std::move(incoming);
            responseCode = static_cast<int>(code);
            statusText = std::move(incomingStatusText);
        }
        incoming.clear();
        return static_cast<int>(code);
    }

    // The final response's status and headers are in: make them readable and say so.
    void publishHeaders() {
        awaiting = Awaiting::kNothing;
        headersPublished = true;
        takeReplyHeaders();
        retryAttempt = 0;
        post(icResponseCompleted);
    }

    // The validator a request for the rest names in If-Range: a weak ETag cannot stand
    // there; the date can. Empty: the rest cannot be told apart from another version.
    const std::string& ifRangeValidator() const {
        return (!entityTag.empty() && !entityTag.starts_with("W/")) ? entityTag : lastModified;
    }

    bool refuse(std::int32_t number, const std::string& why) {
        verdict = RuntimeError(number, "Request failed (" + why + ")", kSource);
        return false;
    }

    // Whether the reply to a request for the rest is the rest of the same version; on
    // success the body goes on, otherwise `verdict` says why not.
    bool acceptRest() {
        awaiting = Awaiting::kNothing;
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        std::optional<ContentRange> range;
        if (const std::string* text = headerNamed(incoming, "Content-Range")) range = parseContentRange(*text);
        auto changed = [this](const char* name, const std::string& first) {
            const std::string* now = headerNamed(incoming, name);
            return !first.empty() && now != nullptr && *now != first;
        };
        const bool validatorChanged = changed("ETag", entityTag) || changed("Last-Modified", lastModified);
        // A 200 is the whole file: a new version when its validator changed (the answer
        // to an If-Range that no longer matches), else a server that ignored the Range.
        if (code == 200) {
            return validatorChanged ? refuse(kFileChanged, "the server sent a new version of the file")
                                    : refuse(kResumeIgnored, "the server sent the whole file again instead of the rest");
        }
        if (code != 206)
            return refuse(kRequestFailed, "the server answered the request for the rest with status " +
                                              std::to_string(code));
        if (validatorChanged) return refuse(kFileChanged, "the file on the server has changed");
        if (range && totalLength && range->total != totalLength)
            return refuse(kFileChanged, "the file on the server has another length now");
        const std::optional<std::uint64_t> total = totalLength ? totalLength : range ? range->total : std::nullopt;
        if (!range || range->first != delivered || (total && range->last + 1 != *total))
            return refuse(kResumeIgnored, "the server sent another part of the file than the rest");
        retryAttempt = 0;
        post(icResumed);
        return true;
    }

    // The reply to the request made again from byte 0: the body starts afresh.
    bool acceptWholeAgain() {
        awaiting = Awaiting::kNothing;
        const int code = takeReplyHeaders();
        if (code != 200)
            return refuse(kRequestFailed, "the server answered the new request with status " + std::to_string(code));
        delivered = 0;
        if (bodyDigest) bodyDigest = std::make_unique<signing::StreamingDigest>();
        {
            // The reader takes the two together (see reportRetryState), so it never
            // hears of the restart as a plain resume.
            std::lock_guard lock(mutex);
            retryAttempt = 0;
            body.Restart();
        }
        post(icRestarted);
        return true;
    }

    // Judges the reply whose body (or end) has just come; false when it is refused.
    bool acceptReply() {
        switch (awaiting) {
            case Awaiting::kFirstReply: publishHeaders(); return true;
            case Awaiting::kRest: return acceptRest();
            case Awaiting::kWholeAgain: return acceptWholeAgain();
            case Awaiting::kNothing: return true;
        }
        return true;
    }

    // Whether a body of `bytes` would pass the limit (and says so in `verdict`).
    bool aboveLimit(std::uint64_t bytes) {
        if (!bodyLimit || bytes <= *bodyLimit) return false;
        refuse(kBodyTooLarge, "the body is larger than the " + std::to_string(*bodyLimit) + " bytes expected");
        return true;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* self) {
        auto& request = *static_cast<Request*>(self);
        request.lastActivity = Clock::now();
        request.replyByteSeen = true;
        request.bytesCounted += size * count;
        std::string_view line(data, size * count);
        if (line.starts_with("HTTP/")) {
            request.incoming.clear();  // a new response (after a redirect or a 1xx)
            request.incomingStatusText = std::string(statusTextOf(line));
        } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
            request.incoming.push_back({std::string(trimmed(line.substr(0, colon))),
                                        std::string(trimmed(line.substr(colon + 1)))});
        }
        return size * count;
    }

    static size_t onBody(char* data, size_t size, size_t count, void* self) {
        auto& request = *static_cast<Request*>(self);
        const std::size_t length = size * count;
        if (!request.acceptReply()) return 0;
        // The announced length counts too, so a reply that would pass the limit hands
        // on nothing.
        if (request.aboveLimit(request.delivered + length) ||
            (request.totalLength && request.aboveLimit(*request.totalLength)))
            return 0;
        auto bytes = reinterpret_cast<const std::uint8_t*>(data);
        const auto before = Clock::now();
        bool taken = request.body.Write(bytes, length);
        request.lastActivity = Clock::now();  // after any wait for room
        if (!taken) return 0;
        if (request.lastActivity - before > kWaitForReader) request.restartRateSample();  // the reader was slow, not the server
        if (request.bodyDigest) request.bodyDigest->Update(bytes, length);
        request.delivered += length;
        request.receivedThisTry += length;
        request.bytesCounted += length;
        return length;
    }

    // The rate is sampled ten times within the time the floor allows, at most every 1 s.
    std::chrono::milliseconds sampleLength() const {
        return std::clamp<std::chrono::milliseconds>(lowSpeedTime / 10, std::chrono::milliseconds(10),
                                                     std::chrono::milliseconds(1000));
    }

    // The rate is measured afresh from now (a new try, or after waiting for the reader).
    void restartRateSample() {
        rateSamples.clear();
        rateSamples.emplace_back(Clock::now(), bytesCounted);
    }

    // Whether the average rate over the last lowSpeedTime is below the floor, as of
    // `now`; false until the rate has been watched that long.
    bool tooSlow(Clock::time_point now) {
        if (lowSpeedLimit == 0 || now - rateSamples.back().first < sampleLength()) return false;
        rateSamples.emplace_back(now, bytesCounted);
        const auto windowStart = now - lowSpeedTime;
        while (rateSamples.size() > 1 && rateSamples[1].first <= windowStart) rateSamples.pop_front();
        const auto [since, bytesThen] = rateSamples.front();
        if (since > windowStart) return false;
        const double seconds = std::chrono::duration<double>(now - since).count();
        return static_cast<double>(bytesCounted - bytesThen) < static_cast<double>(lowSpeedLimit) * seconds;
    }

    // Drives the transfer until it ends, stalls, is too slow, passes the reply deadline
    // or is cancelled; CURLE_OK when the transfer itself decides the outcome.
    CURLcode drive() {
        using namespace std::chrono;
        lastActivity = Clock::now();
        restartRateSample();
        int stillRunning = 1;
        while (!cancelled) {
            if (curl_multi_perform(multi, &stillRunning) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
            if (stillRunning == 0) return CURLE_OK;
            const auto now = Clock::now();
            const bool awaitingDeadline = replyDeadline && !replyByteSeen;
            if (awaitingDeadline && now >= *replyDeadline) {
                refuse(kTimedOut, "no reply came in time");
                return CURLE_OPERATION_TIMEDOUT;
            }
            auto idle = duration_cast<milliseconds>(now - lastActivity);
            if (idle >= stallTimeout) {
                std::snprintf(errorText, sizeof errorText, "nothing received for %lld ms",
                              static_cast<long long>(idle.count()));
                return CURLE_OPERATION_TIMEDOUT;
            }
            if (tooSlow(now)) {
                refuse(kTooSlow, "the server sends too slowly");
                return CURLE_OPERATION_TIMEDOUT;
            }
            auto wait = std::min({stallTimeout - idle, sampleLength(), milliseconds(1000)});
            if (awaitingDeadline) wait = std::min(wait, ceil<milliseconds>(*replyDeadline - now));
            curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()) + 1, nullptr);
        }
        return CURLE_OK;
    }

    // One try: drives the transfer and returns how it ended.
    CURLcode perform() {
        receivedThisTry = 0;
        CURLcode result = drive();
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE) result = message->data.result;
        }
        return result;
    }

    // Whether a failed try can be followed by another. Before the headers anything can
    // be asked again; a body that broke off is resumed or asked for again from byte 0.
    bool canTryAgain() const { return !headersPublished || responseCode == 200; }

    // Waits for `pause`; false when Cancel ended the wait.
    bool pauseFor(std::chrono::milliseconds pause) {
        std::unique_lock lock(pauseMutex);
        return !pauseWake.wait_for(lock, pause, [this] { return cancelled.load(); });
    }

    void wakePause() {
        { std::lock_guard lock(pauseMutex); }
        pauseWake.notify_all();
    }

    // Sets the request up for its next try: as it was, for the rest of the body (when
    // the rest can be told apart from another version), or for the body again.
    void prepareNextTry() {
        curl_multi_remove_handle(multi, easy);
        if (headersPublished) {
            const std::string& validator = ifRangeValidator();
            curl_slist_free_all(requestHeaders);
            requestHeaders = nullptr;
            if (!validator.empty()) {
                const std::string range = std::to_string(delivered) + "-";
                curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());
                requestHeaders = curl_slist_append(nullptr, ("If-Range: " + validator).c_str());
                awaiting = Awaiting::kRest;
            } else {
                curl_easy_setopt(easy, CURLOPT_RANGE, nullptr);
                awaiting = Awaiting::kWholeAgain;
            }
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, requestHeaders);
        }
        incoming.clear();
        errorText[0] = '\0';
        curl_multi_add_handle(multi, easy);
    }

    void run() {
        post(icRequesting);
        std::optional<RuntimeError> failed;
        std::size_t triesUsed = 0;  // tries again since the tries were last renewed
        for (;;) {
            CURLcode result = perform();
            if (cancelled) break;
            // An empty body calls no body function: its reply is judged here.
            if (!verdict && result == CURLE_OK) acceptReply();
            if (verdict) {
                failed = verdict;
                break;
            }
            if (result == CURLE_OK) break;
            failed = failureFor(result, errorText, beganOnHttps);
            transient = isTransient(result);
            if (!transient || !canTryAgain()) break;
            if (receivedThisTry >= kTriesRenewedAfter) triesUsed = 0;
            if (triesUsed >= retryPauses.size()) {
                // Whatever the last try met, a body that kept breaking off was lost.
                if (headersPublished && triesUsed > 0)
                    failed = RuntimeError(kRequestFailed, "Request failed (the connection was lost at every try)",
                                          kSource);
                break;
            }
            retryAttempt = static_cast<int>(++triesUsed);
            post(icRetrying);
            if (!pauseFor(retryPauses[triesUsed - 1])) break;  // cancelled
            failed.reset();
            prepareNextTry();
        }
        if (failed && !cancelled) {
            std::lock_guard lock(mutex);
            failure = failed;
        } else if (!cancelled && bodyDigest) {
            std::lock_guard lock(mutex);
            digestOfBody = bodyDigest->Finish();
        }
        // retryAttempt keeps the last try of a request that failed: it never reads as
        // resumed.
        body.Close();
        running = false;
        if (!cancelled && failed) post(icError);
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
    // What began encrypted stays encrypted: a request on https follows only https.
    request->beganOnHttps = text::StartsWithIgnoringAsciiCase(url, "https://");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, request->beganOnHttps ? "https" : "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    // A connection ends with its request: whatever a server sends after the body (bytes
    // beyond its Content-Length) is never read, nor taken for a later reply.
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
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
    request->lowSpeedLimit = settings.lowSpeedLimit;
    request->lowSpeedTime = settings.lowSpeedTime;
    return request;
}

// Lets the event loop of the calling thread handle what is waiting. A window closed
// meanwhile ends the wait of its handler here (ui::WaitInterrupted).
void yieldToEventLoop() {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
    ui::ThrowIfInterrupted();
}

}  // namespace

struct InternetTransfer::Impl {
    TransferSettings settings;
    StateChangedHandler stateChanged;
    std::unique_ptr<QObject> eventTarget = std::make_unique<QObject>();  // on the creating thread
    std::shared_ptr<Request> request;
    std::uint64_t generation = 0;  // events of an older generation are dropped
    bool cancelRequested = false;  // Cancel was called since the last start
    int openUrlRetry = 0;          // the try OpenURL waits for, 0 when it does not wait
    int reportedRetry = 0;         // the try a download last reported through icRetrying
    std::optional<std::uint64_t> bodyLimit;  // of the downloads started from now on

    // Starts a request. A download (Execute) reports its states and tries again by
    // itself; OpenURL reports none and tries again through openURL below, giving up at
    // `replyDeadline` while no byte of a reply has come.
    void start(const std::string& url, bool download, std::optional<std::size_t> sizeCap,
               std::optional<std::chrono::steady_clock::time_point> replyDeadline = std::nullopt) {
        if ((request && request->running && !request->cancelled) || openUrlRetry != 0)
            throw RuntimeError(kStillExecuting, "Still executing last request", kSource);
        request.reset();  // joins the finished worker and frees its handles
        auto next = prepareRequest(url, settings, sizeCap);
        cancelRequested = false;
        reportedRetry = 0;
        const std::uint64_t current = ++generation;
        next->replyDeadline = replyDeadline;
        if (download) {
            next->retryPauses = settings.retryPauses;
            next->bodyLimit = bodyLimit;
            if (settings.digestBody) next->bodyDigest = std::make_unique<signing::StreamingDigest>();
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
        if (from != generation) return;
        if (state == icRetrying || state == icResumed || state == icRestarted) {
            if (request) reportRetryState(*request);
            return;
        }
        if (state == icResponseCompleted || state == icError) reportedRetry = 0;
        raise(state);
    }

    void raise(int state) {
        if (!stateChanged) return;
        StateChangedHandler handler = stateChanged;  // the handler may replace itself
        handler(state);
    }

    // Tells the handler when the worker has begun or ended a wait to try again, or
    // started the body again. Runs on the user-interface thread, from the queued
    // notices and from GetChunk's wait: a notice queued while the handler of state 12
    // reads the body would only be delivered once that handler returns. True when it
    // took a restart of the body (the bytes read from the pipe from now on are the
    // body again from its first byte).
    bool reportRetryState(Request& current) {
        if (current.cancelled) return false;
        int now = 0;
        bool restarted = false;
        {
            std::lock_guard lock(current.mutex);
            now = current.retryAttempt.load();
            restarted = current.body.TakeRestart();
        }
        if (restarted) {
            reportedRetry = 0;
            raise(icRestarted);
            return true;
        }
        if (now == reportedRetry) return false;

        reportedRetry = now;
        raise(now != 0 ? icRetrying : icResumed);
        return false;
    }

    void cancel() {
        cancelRequested = true;
        reportedRetry = 0;
        if (!request) return;
        ++generation;
        request->cancelled = true;
        request->body.Abandon();
        request->wakePause();
        curl_multi_wakeup(request->multi);
        if (request->worker.joinable()) request->worker.join();
    }

    // One GET of the whole reply; the request's failure when it has one, with
    // `transient` telling whether a later try may not meet it.
    std::string fetchWhole(const std::string& url, std::optional<std::chrono::steady_clock::time_point>& replyDeadline,
                           bool& transient) {
        transient = false;
        start(url, false, kOpenUrlReplyCap, replyDeadline);
        std::shared_ptr<Request> current = request;
        std::string reply;
        Bytes piece;
        // The event loop runs while the reply comes, so the window repaints and a Close
        // press is handled; its Cancel ends the wait.
        while (current->body.Read(piece, 256 * 1024, yieldToEventLoop) > 0) {
            if (reply.size() + piece.size() > kOpenUrlReplyCap) {
                cancel();
                throw RuntimeError(kReplyTooLarge, "The reply is larger than 16 MiB", "InternetTransfer.OpenURL");
            }
            reply.append(piece.begin(), piece.end());
            piece.clear();
        }
        if (current->cancelled) throw RuntimeError(kCancelled, "Request cancelled", "InternetTransfer.OpenURL");
        if (current->worker.joinable()) current->worker.join();
        if (current->replyByteSeen) replyDeadline.reset();  // the server answers: no deadline any more
        std::lock_guard lock(current->mutex);
        if (current->failure) {
            transient = current->transient;
            throw current->failure->raisedAgainBy("InternetTransfer.OpenURL");
        }
        return reply;
    }

    // Waits `pause` before try `attempt` of OpenURL, letting the event loop run, so a
    // Cancel press is handled; raises kCancelled when one was.
    void waitToTryAgain(int attempt, std::chrono::milliseconds pause) {
        struct Waiting {
            int& retry;
            Waiting(int& r, int attempt) : retry(r) { retry = attempt; }
            ~Waiting() { retry = 0; }  // also when a closed window unwinds the wait
        } waiting(openUrlRetry, attempt);
        raise(icRetrying);
        const auto until = std::chrono::steady_clock::now() + pause;
        while (!cancelRequested && std::chrono::steady_clock::now() < until) {
            yieldToEventLoop();
            std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(
                std::chrono::milliseconds(20), until - std::chrono::steady_clock::now()));
        }
        if (cancelRequested) throw RuntimeError(kCancelled, "Request cancelled", "InternetTransfer.OpenURL");
    }

    std::string openURL(const std::string& url) {
        std::optional<std::chrono::steady_clock::time_point> replyDeadline =
            std::chrono::steady_clock::now() + settings.replyDeadline;
        for (std::size_t tries = 0;; ++tries) {
            bool transient = false;
            try {
                return fetchWhole(url, replyDeadline, transient);
            } catch (const RuntimeError&) {
                if (!transient || tries >= settings.retryPauses.size()) throw;
                // No try starts after the deadline.
                if (replyDeadline &&
                    std::chrono::steady_clock::now() + settings.retryPauses[tries] >= *replyDeadline)
                    throw;
            }
            waitToTryAgain(static_cast<int>(tries) + 1, settings.retryPauses[tries]);
        }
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

void InternetTransfer::SetDigestBody(bool take) { impl_->settings.digestBody = take; }

void InternetTransfer::SetBodyLimit(std::optional<std::uint64_t> bytes) { impl_->bodyLimit = bytes; }

std::string InternetTransfer::OpenURL(const std::string& url) {
    return impl_->openURL(url);
}

void InternetTransfer::Execute(const std::string& url, const std::string& verb) {
    if (verb != "GET")
        throw RuntimeError(kBadUrl, "Only the GET verb is supported", "InternetTransfer.Execute");
    impl_->start(url, true, std::nullopt);
}

std::string InternetTransfer::GetHeader(const std::string& name) const {
    if (!impl_->request) return {};
    std::lock_guard lock(impl_->request->mutex);
    const std::string* value = headerNamed(impl_->request->headers, name);
    return value != nullptr ? *value : std::string();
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

    impl_->reportRetryState(*request);
    if (request->cancelled) raiseCancelled();  // the handler may have cancelled
    Bytes chunk;
    auto whileWaiting = [this, &request] {
        impl_->reportRetryState(*request);
        yieldToEventLoop();
    };
    // The pipe hands out nothing across a restart of the body: the reader hears of
    // it (icRestarted) first, then reads the new body.
    while (request->body.Read(chunk, size, whileWaiting) == 0) {
        if (request->cancelled) raiseCancelled();
        if (!impl_->reportRetryState(*request)) break;
    }
    if (!chunk.empty()) return chunk;
    if (request->cancelled) raiseCancelled();
    std::lock_guard lock(request->mutex);
    if (request->failure) throw request->failure->raisedAgainBy("InternetTransfer.GetChunk");
    return {};
}

std::optional<signing::Digest> InternetTransfer::BodyDigest() const {
    if (!impl_->request || impl_->request->cancelled) return std::nullopt;
    std::lock_guard lock(impl_->request->mutex);
    return impl_->request->digestOfBody;
}

std::string InternetTransfer::StatusText() const {
    if (!impl_->request) return {};
    std::lock_guard lock(impl_->request->mutex);
    return impl_->request->statusText;
}

std::optional<RuntimeError> InternetTransfer::Failure() const {
    if (!impl_->request || impl_->request->cancelled) return std::nullopt;
    std::lock_guard lock(impl_->request->mutex);
    return impl_->request->failure;
}

bool InternetTransfer::StillExecuting() const {
    const auto& request = impl_->request;
    return request && request->running && !request->cancelled;
}

int InternetTransfer::RetryAttempt() const {
    return impl_->openUrlRetry != 0 ? impl_->openUrlRetry : impl_->reportedRetry;
}

void InternetTransfer::Cancel() {
    impl_->cancel();
}

}  // namespace relaydesk::transfer
