#include "platform/transfer/TransferRequest.h"

#include <algorithm>

#include "platform/transfer/InternetTransfer.h"
#include "platform/transfer/TransferFailure.h"

namespace relaydesk::transfer {
namespace {

constexpr std::size_t kBodyBufferSize = 1024 * 1024;
// A write to the body pipe that took longer than this waited for the reader.
constexpr auto kWaitForReader = std::chrono::milliseconds(5);

}  // namespace

TransferRequest::TransferRequest(std::unique_ptr<HttpSession> session, HttpRequest request)
    : body(kBodyBufferSize), session_(std::move(session)), request_(std::move(request)) {}

TransferRequest::~TransferRequest() {
    if (worker.joinable()) worker.join();
}

void TransferRequest::cancel() {
    cancelled = true;
    body.Abandon();
    { std::lock_guard lock(pauseMutex_); }
    pauseWake_.notify_all();
    session_->Abort();
}

void TransferRequest::post(int state) {
    if (notify) notify(state);
}

// Takes the status, length, validators and headers of the reply just received and
// makes them readable.
void TransferRequest::takeReplyHeaders(const ResponseHead& head) {
    totalLength_ = head.contentLength;
    const std::string* tag = HeaderNamed(head.headers, "ETag");
    entityTag_ = tag != nullptr ? *tag : std::string();
    const std::string* date = HeaderNamed(head.headers, "Last-Modified");
    lastModified_ = date != nullptr ? *date : std::string();
    std::lock_guard lock(mutex);
    headers = head.headers;
    responseCode = head.status;
    statusText = head.statusText;
}

// The final response's status and headers are in: make them readable and say so.
void TransferRequest::publishHeaders(const ResponseHead& head) {
    awaiting_ = Awaiting::kNothing;
    headersPublished_ = true;
    takeReplyHeaders(head);
    retryAttempt = 0;
    post(icResponseCompleted);
}

// The validator a request for the rest names in If-Range: a weak ETag cannot stand
// there; the date can. Empty: the rest cannot be told apart from another version.
const std::string& TransferRequest::ifRangeValidator() const {
    return (!entityTag_.empty() && !entityTag_.starts_with("W/")) ? entityTag_ : lastModified_;
}

bool TransferRequest::refuse(std::int32_t number, const std::string& why) {
    verdict_ = RuntimeError(number, "Request failed (" + why + ")", kTransferSource);
    return false;
}

// Whether the reply to a request for the rest is the rest of the same version; on
// success the body goes on, otherwise `verdict_` says why not.
bool TransferRequest::acceptRest(const ResponseHead& head) {
    awaiting_ = Awaiting::kNothing;
    std::optional<ContentRange> range;
    if (const std::string* text = HeaderNamed(head.headers, "Content-Range")) range = ParseContentRange(*text);
    auto changed = [&head](const char* name, const std::string& first) {
        const std::string* now = HeaderNamed(head.headers, name);
        return !first.empty() && now != nullptr && *now != first;
    };
    const bool validatorChanged = changed("ETag", entityTag_) || changed("Last-Modified", lastModified_);
    // A 200 is the whole file: a new version when its validator changed (the answer
    // to an If-Range that no longer matches), else a server that ignored the Range.
    if (head.status == 200) {
        return validatorChanged ? refuse(kFileChanged, "the server sent a new version of the file")
                                : refuse(kResumeIgnored, "the server sent the whole file again instead of the rest");
    }
    if (head.status != 206)
        return refuse(kRequestFailed,
                      "the server answered the request for the rest with status " + std::to_string(head.status));
    if (validatorChanged) return refuse(kFileChanged, "the file on the server has changed");
    if (range && totalLength_ && range->total != totalLength_)
        return refuse(kFileChanged, "the file on the server has another length now");
    const std::optional<std::uint64_t> total = totalLength_ ? totalLength_ : range ? range->total : std::nullopt;
    if (!range || range->first != delivered_ || (total && range->last + 1 != *total))
        return refuse(kResumeIgnored, "the server sent another part of the file than the rest");
    retryAttempt = 0;
    post(icResumed);
    return true;
}

// The reply to the request made again from byte 0: the body starts afresh.
bool TransferRequest::acceptWholeAgain(const ResponseHead& head) {
    awaiting_ = Awaiting::kNothing;
    takeReplyHeaders(head);
    if (head.status != 200)
        return refuse(kRequestFailed, "the server answered the new request with status " + std::to_string(head.status));
    delivered_ = 0;
    if (bodyDigest) bodyDigest = std::make_unique<signing::StreamingDigest>();
    {
        // The reader takes the two together, so it never hears of the restart as a
        // plain resume.
        std::lock_guard lock(mutex);
        retryAttempt = 0;
        body.Restart();
    }
    post(icRestarted);
    return true;
}

// Judges the reply whose head has just come; false when it is refused.
bool TransferRequest::acceptReply(const ResponseHead& head) {
    switch (awaiting_) {
        case Awaiting::kFirstReply: publishHeaders(head); break;
        case Awaiting::kRest: if (!acceptRest(head)) return false; break;
        case Awaiting::kWholeAgain: if (!acceptWholeAgain(head)) return false; break;
        case Awaiting::kNothing: break;
    }
    // The announced length counts too, so a reply that would pass the limit hands on
    // nothing.
    return !(totalLength_ && aboveLimit(*totalLength_));
}

// Whether a body of `bytes` would pass the limit (and says so in `verdict_`).
bool TransferRequest::aboveLimit(std::uint64_t bytes) {
    if (!bodyLimit || bytes <= *bodyLimit) return false;
    if (limitFailure == kReplyTooLarge)
        verdict_ = TransferFailure(kReplyTooLarge, "");
    else
        refuse(limitFailure, "the body is larger than the " + std::to_string(*bodyLimit) + " bytes expected");
    return true;
}

// Hands a piece of the body on; false when it is refused or the reader has gone.
bool TransferRequest::takeBody(const std::uint8_t* bytes, std::size_t length) {
    if (aboveLimit(delivered_ + length)) return false;
    const auto before = Clock::now();
    const bool taken = body.Write(bytes, length);
    lastActivity_ = Clock::now();  // after any wait for room
    if (!taken) return false;
    if (lastActivity_ - before > kWaitForReader) restartRateSample();  // the reader was slow, not the server
    if (bodyDigest) bodyDigest->Update(bytes, length);
    delivered_ += length;
    receivedThisTry_ += length;
    bytesCounted_ += length;
    return true;
}

// The rate is sampled ten times within the time the floor allows, at most every 1 s.
std::chrono::milliseconds TransferRequest::sampleLength() const {
    return std::clamp<std::chrono::milliseconds>(lowSpeedTime / 10, std::chrono::milliseconds(10),
                                                 std::chrono::milliseconds(1000));
}

// The rate is measured afresh from now (a new try, or after waiting for the reader).
void TransferRequest::restartRateSample() {
    rateSamples_.clear();
    rateSamples_.emplace_back(Clock::now(), bytesCounted_);
}

// Whether the average rate over the last lowSpeedTime is below the floor, as of `now`;
// false until the rate has been watched that long.
bool TransferRequest::tooSlow(Clock::time_point now) {
    if (lowSpeedLimit == 0 || now - rateSamples_.back().first < sampleLength()) return false;
    rateSamples_.emplace_back(now, bytesCounted_);
    const auto windowStart = now - lowSpeedTime;
    while (rateSamples_.size() > 1 && rateSamples_[1].first <= windowStart) rateSamples_.pop_front();
    const auto [since, bytesThen] = rateSamples_.front();
    if (since > windowStart) return false;
    const double seconds = std::chrono::duration<double>(now - since).count();
    return static_cast<double>(bytesCounted_ - bytesThen) < static_cast<double>(lowSpeedLimit) * seconds;
}

// One try: sends the request and takes its reply until it ends, stalls, is too slow,
// passes the reply deadline or is cancelled. Nothing when the try ended without a
// failure of the exchange (`verdict_` may still refuse it).
std::optional<HttpFailure> TransferRequest::perform() {
    using namespace std::chrono;
    receivedThisTry_ = 0;
    lastActivity_ = Clock::now();
    restartRateSample();
    session_->Send(request_);
    while (!cancelled) {
        const bool awaitingDeadline = replyDeadline && !replyByteSeen;
        auto giveUpAt = lastActivity_ + stallTimeout;
        if (awaitingDeadline) giveUpAt = std::min(giveUpAt, *replyDeadline);
        const auto wakeBy = std::min(giveUpAt, Clock::now() + std::min(sampleLength(), milliseconds(1000)));
        const HttpSession::Arrival arrival = session_->Next(wakeBy, giveUpAt);
        const auto now = Clock::now();
        switch (arrival.kind) {
            case HttpSession::Arrival::kHeadBytes:
                lastActivity_ = now;
                replyByteSeen = true;
                bytesCounted_ += arrival.size;
                break;
            case HttpSession::Arrival::kHead:
                lastActivity_ = now;
                replyByteSeen = true;
                if (!acceptReply(session_->Head())) return std::nullopt;
                break;
            case HttpSession::Arrival::kBody:
                if (!takeBody(arrival.data, arrival.size)) return std::nullopt;
                break;
            case HttpSession::Arrival::kEnd: return std::nullopt;
            case HttpSession::Arrival::kFailed: {
                HttpFailure failure = session_->Failure();
                // A client that cannot wait in slices ends its wait at the deadline.
                if (failure.number == kTimedOut && awaitingDeadline && now >= *replyDeadline)
                    refuse(kTimedOut, "no reply came in time");
                return failure;
            }
            case HttpSession::Arrival::kNothingYet: break;
        }
        if (awaitingDeadline && !replyByteSeen && now >= *replyDeadline) {
            refuse(kTimedOut, "no reply came in time");
            return std::nullopt;
        }
        const auto idle = duration_cast<milliseconds>(now - lastActivity_);
        if (idle >= stallTimeout)
            return HttpFailure{kTimedOut, "nothing received for " + std::to_string(idle.count()) + " ms", true};
        if (tooSlow(now)) {
            refuse(kTooSlow, "the server sends too slowly");
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Whether a failed try can be followed by another. Before the headers anything can be
// asked again; a body that broke off is resumed or asked for again from byte 0.
bool TransferRequest::canTryAgain() const {
    std::lock_guard lock(mutex);
    return !headersPublished_ || responseCode == 200;
}

// Waits for `pause`; false when Cancel ended the wait.
bool TransferRequest::pauseFor(std::chrono::milliseconds pause) {
    std::unique_lock lock(pauseMutex_);
    return !pauseWake_.wait_for(lock, pause, [this] { return cancelled.load(); });
}

// Sets the request up for its next try: as it was, for the rest of the body (when the
// rest can be told apart from another version), or for the body again.
void TransferRequest::prepareNextTry() {
    if (!headersPublished_) return;
    const std::string& validator = ifRangeValidator();
    if (!validator.empty()) {
        request_.rangeFrom = delivered_;
        request_.ifRange = validator;
        awaiting_ = Awaiting::kRest;
    } else {
        request_.rangeFrom.reset();
        request_.ifRange.clear();
        awaiting_ = Awaiting::kWholeAgain;
    }
}

void TransferRequest::run() {
    post(icRequesting);
    std::optional<RuntimeError> failed;
    std::size_t triesUsed = 0;  // tries again since the tries were last renewed
    for (;;) {
        const std::optional<HttpFailure> result = perform();
        session_->Close();
        if (cancelled) break;
        if (verdict_) {
            failed = verdict_;
            break;
        }
        if (!result) break;
        failed = TransferFailure(*result);
        transient = result->transient;
        if (!transient || !canTryAgain()) break;
        if (receivedThisTry_ >= kTriesRenewedAfter) triesUsed = 0;
        if (triesUsed >= retryPauses.size()) {
            // Whatever the last try met, a body that kept breaking off was lost.
            if (headersPublished_ && triesUsed > 0)
                failed = RuntimeError(kRequestFailed, "Request failed (the connection was lost at every try)",
                                      kTransferSource);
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

}  // namespace relaydesk::transfer
