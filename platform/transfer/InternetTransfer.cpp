// The transfer control on the owner's thread: starts requests (TransferRequest on a
// worker, over this system's HttpSession), delivers their states through the
// EventPoster and hands the body out of the pipe. The same on every system.
#include "platform/transfer/InternetTransfer.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/error/RuntimeError.h"
#include "platform/signing/Signing.h"
#include "platform/transfer/EventPoster.h"
#include "platform/transfer/HttpSession.h"
#include "platform/transfer/RequestAddress.h"
#include "platform/transfer/TransferFailure.h"
#include "platform/transfer/TransferRequest.h"
#include "platform/ui/Interruption.h"

namespace relaydesk::transfer {
namespace {

std::shared_ptr<TransferRequest> prepareRequest(const std::string& url, const TransferSettings& settings) {
    if (!NamesWebScheme(url))
        throw RuntimeError(kBadUrl, "URL is malformed (the address does not start with http:// or https://)",
                           kTransferSource);
    HttpRequest wire;
    wire.address = EncodeRequestAddress(url);
    wire.connectTimeout = settings.connectTimeout;
    wire.certificateAuthorities = settings.certificateAuthorities;
    auto request = std::make_shared<TransferRequest>(HttpSession::Create(), std::move(wire));
    request->stallTimeout = settings.stallTimeout;
    request->lowSpeedLimit = settings.lowSpeedLimit;
    request->lowSpeedTime = settings.lowSpeedTime;
    return request;
}

// Lets the event loop of the calling thread handle what is waiting. A window closed
// meanwhile ends the wait of its handler here (ui::WaitInterrupted).
void yieldToEventLoop() {
    RunPendingEvents();
    ui::ThrowIfInterrupted();
}

}  // namespace

struct InternetTransfer::Impl {
    TransferSettings settings;
    StateChangedHandler stateChanged;
    std::unique_ptr<EventPoster> poster = EventPoster::ForThisThread();  // to the creating thread
    std::shared_ptr<TransferRequest> request;
    std::uint64_t generation = 0;  // events of an older generation are dropped
    bool cancelRequested = false;  // Cancel was called since the last start
    int openUrlRetry = 0;          // the try OpenURL waits for, 0 when it does not wait
    int reportedRetry = 0;         // the try a download last reported through icRetrying
    std::optional<std::uint64_t> bodyLimit;  // of the downloads started from now on

    // Starts a request. A download (Execute) reports its states and tries again by
    // itself; OpenURL reports none and tries again through openURL below, giving up at
    // `replyDeadline` while no byte of a reply has come.
    void start(const std::string& url, bool download,
               std::optional<std::chrono::steady_clock::time_point> replyDeadline = std::nullopt) {
        if ((request && request->running && !request->cancelled) || openUrlRetry != 0)
            throw RuntimeError(kStillExecuting, "Still executing last request", kTransferSource);
        request.reset();  // joins the finished worker and frees its handles
        auto next = prepareRequest(url, settings);
        cancelRequested = false;
        reportedRetry = 0;
        const std::uint64_t current = ++generation;
        next->replyDeadline = replyDeadline;
        if (download) {
            next->retryPauses = settings.retryPauses;
            next->bodyLimit = bodyLimit;
            next->limitFailure = kBodyTooLarge;
            if (settings.digestBody) next->bodyDigest = std::make_unique<signing::StreamingDigest>();
            next->notify = [this, current](int state) {
                poster->Post([this, current, state] { deliver(current, state); });
            };
        } else {
            next->bodyLimit = kOpenUrlReplyCap;
            next->limitFailure = kReplyTooLarge;
        }
        TransferRequest* raw = next.get();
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
    // started the body again. Runs on the owner's thread, from the posted notices and
    // from GetChunk's wait: a notice posted while the handler of state 12 reads the
    // body would only be delivered once that handler returns. True when it took a
    // restart of the body (the bytes read from the pipe from now on are the body again
    // from its first byte).
    bool reportRetryState(TransferRequest& current) {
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
        request->cancel();
        if (request->worker.joinable()) request->worker.join();
    }

    // One GET of the whole reply; the request's failure when it has one, with
    // `transient` telling whether a later try may not meet it.
    std::string fetchWhole(const std::string& url, std::optional<std::chrono::steady_clock::time_point>& replyDeadline,
                           bool& transient) {
        transient = false;
        start(url, false, replyDeadline);
        std::shared_ptr<TransferRequest> current = request;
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
    impl_->start(url, true);
}

std::string InternetTransfer::GetHeader(const std::string& name) const {
    if (!impl_->request) return {};
    std::lock_guard lock(impl_->request->mutex);
    const std::string* value = HeaderNamed(impl_->request->headers, name);
    return value != nullptr ? *value : std::string();
}

int InternetTransfer::ResponseCode() const {
    if (!impl_->request) return 0;
    std::lock_guard lock(impl_->request->mutex);
    return impl_->request->responseCode;
}

InternetTransfer::Bytes InternetTransfer::GetChunk(std::size_t size) {
    std::shared_ptr<TransferRequest> request = impl_->request;  // stays alive if an event replaces it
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
