#pragma once
// One request of the transfer control, run on a worker thread over an HttpSession:
// the tries and their renewal, the resume of a body that broke off (Range with
// If-Range, judged against the first reply's validators and length), the body limit,
// the rate floor, the stall and reply time-outs, the streaming digest and the hand-over
// of the body through a bounded pipe. What it finds out is read by the owner under
// `mutex`; the states it reaches are passed to `notify`.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/error/RuntimeError.h"
#include "platform/signing/Signing.h"
#include "platform/transfer/BodyPipe.h"
#include "platform/transfer/HttpSession.h"

namespace relaydesk::transfer {

struct TransferRequest {
    using Clock = std::chrono::steady_clock;

    // Made on the owner's thread; `run` goes on the worker.
    TransferRequest(std::unique_ptr<HttpSession> session, HttpRequest request);
    ~TransferRequest();  // joins the worker

    void run();
    // From the owner's thread: the request is to end; the worker stops promptly.
    void cancel();

    // Set up before `run`.
    std::chrono::milliseconds stallTimeout{};
    std::uint64_t lowSpeedLimit = 0;  // the rate floor: the average over lowSpeedTime
    std::chrono::milliseconds lowSpeedTime{};
    std::optional<Clock::time_point> replyDeadline;  // OpenURL: while no byte of a reply has come
    std::vector<std::chrono::milliseconds> retryPauses;  // empty for OpenURL, which tries again itself
    std::optional<std::uint64_t> bodyLimit;
    std::int32_t limitFailure = 0;  // the number a body above the limit fails with
    std::unique_ptr<signing::StreamingDigest> bodyDigest;  // downloads only
    std::function<void(int)> notify;  // posts a state to the owner; empty for OpenURL

    BodyPipe body;
    std::thread worker;
    std::atomic<bool> running{true};
    std::atomic<bool> cancelled{false};
    std::atomic<int> retryAttempt{0};
    bool transient = false;     // the failure is one a later try may not meet
    bool replyByteSeen = false;  // worker; read by the owner after the join

    // What the owner reads.
    mutable std::mutex mutex;
    std::vector<Header> headers;
    int responseCode = 0;
    std::string statusText;
    std::optional<RuntimeError> failure;
    std::optional<signing::Digest> digestOfBody;  // once the whole body is in

private:
    // What the next reply is to be: the first one, the rest of the body, or the body
    // again from byte 0; kNothing once it has been accepted.
    enum class Awaiting { kFirstReply, kRest, kWholeAgain, kNothing };

    void post(int state);
    void takeReplyHeaders(const ResponseHead& head);
    void publishHeaders(const ResponseHead& head);
    const std::string& ifRangeValidator() const;
    bool refuse(std::int32_t number, const std::string& why);
    bool acceptRest(const ResponseHead& head);
    bool acceptWholeAgain(const ResponseHead& head);
    bool acceptReply(const ResponseHead& head);
    bool aboveLimit(std::uint64_t bytes);
    bool takeBody(const std::uint8_t* bytes, std::size_t length);
    std::chrono::milliseconds sampleLength() const;
    void restartRateSample();
    bool tooSlow(Clock::time_point now);
    std::optional<HttpFailure> perform();
    bool canTryAgain() const;
    bool pauseFor(std::chrono::milliseconds pause);
    void prepareNextTry();

    std::unique_ptr<HttpSession> session_;
    HttpRequest request_;
    std::mutex pauseMutex_;
    std::condition_variable pauseWake_;

    Awaiting awaiting_ = Awaiting::kFirstReply;
    bool headersPublished_ = false;
    // What a reply to a request for the rest must agree with: the body bytes handed on
    // so far and the first response's total length and validators.
    std::uint64_t delivered_ = 0;
    std::optional<std::uint64_t> totalLength_;
    std::string entityTag_;
    std::string lastModified_;
    // A failure the control decided itself (a resume refused, a body above its limit,
    // too slow, the reply deadline): the request ends with no further try.
    std::optional<RuntimeError> verdict_;
    std::uint64_t receivedThisTry_ = 0;

    Clock::time_point lastActivity_ = Clock::now();
    // The rate floor's samples of (time, bytes received so far in this try).
    std::uint64_t bytesCounted_ = 0;
    std::deque<std::pair<Clock::time_point, std::uint64_t>> rateSamples_;
};

}  // namespace relaydesk::transfer
