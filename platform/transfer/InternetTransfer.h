#pragma once
// The transfer control: the HTTP client of the windows that talk to the vendor's
// server. One instance per window; every member is called on the thread that created
// the instance (the user-interface thread). A window runs one request at a time.
//
// Two ways to fetch:
//   OpenURL  one synchronous GET; returns once the whole reply is in, with its body
//            (any HTTP status: an error page with a body is a reply). While it waits
//            it lets the Qt event loop run, as GetChunk does, so the window repaints
//            and a Close press is handled; a Cancel ends the wait with kCancelled.
//   Execute  an asynchronous GET; a worker thread runs the request and the body flows
//            to GetChunk through a bounded buffer (1 MiB), so memory stays the same
//            whatever the size of the file.
//
// Execute, StateChanged and GetChunk work together like this:
//   - StateChanged(icRequesting) is delivered when the request has started.
//   - StateChanged(icResponseCompleted, 12) is delivered once the final response's
//     status line and headers have arrived (with the first body bytes, or at the end
//     of an empty body). From then on ResponseCode and GetHeader give their final
//     values and GetChunk reads the body.
//   - The body is still streaming when 12 arrives. GetChunk hands out what is buffered
//     (at most the asked size). When the buffer is empty and the worker is still
//     receiving, GetChunk waits for more; while it waits it lets the Qt event loop run
//     (about every 20 ms), so windows repaint and a Cancel press is handled. Once it
//     has emptied the buffer it waits for a large batch, or 20 ms at most when a
//     slow stream brings only a few bytes.
//   - GetChunk returns an empty result only at the true end of a body that arrived
//     whole. A transfer that fails after 12 (broken connection, stall time-out, a
//     body shorter than its Content-Length) raises RuntimeError from GetChunk once the
//     bytes already buffered have been read, and StateChanged reports icError (11).
//     After Cancel, GetChunk raises kCancelled at once. An empty chunk therefore always
//     means "the whole body has been read".
//   - A request that fails before its headers arrive (server down, connect time-out,
//     certificate refused) reports icError (11) and never 12.
//
// Real networks break: a request whose connection fails, or whose body breaks off (the
// connection drops, the server closes early, nothing arrives for the stall time-out),
// is tried again, up to TransferSettings::retryPauses.size() times (5), after growing
// pauses (0.5, 1, 2, 4, 8 s) that Cancel ends at once. When a pause begins,
// StateChanged(icRetrying) is delivered and RetryAttempt() says which try is waiting
// (1 to 5); the body that GetChunk reads simply goes on afterwards. While GetChunk
// waits for the body it raises these two states itself, from its wait, so the handler
// that reads the body hears of them (a short pause may go unheard).
//   - Before the headers have arrived, the request is asked again as it was.
//   - A body that broke off is asked for from where it stopped: "Range: bytes=N-" (N
//     the bytes already received) with "If-Range" (the first reply's ETag, else its
//     Last-Modified). Only the rest of the same version is taken: a 206 whose
//     Content-Range starts at N and names the first reply's total length, with no
//     other validator. A 200 (the server sent the whole file again), any other
//     status, another range or length, or a changed validator ends the transfer as a
//     failure (kRequestFailed); so does a break in a body that cannot be resumed (the
//     first reply's status was not 200, or it had neither a validator nor a length).
//     Once the rest flows, StateChanged(icResumed) is delivered.
//   - OpenURL is retried as a fresh GET the same way, waiting with the event loop
//     running; an HTTP status is a reply and is never retried.
//   - Events are delivered through the Qt event loop of the creating thread (queued),
//     never from the worker. Events of a request that was cancelled or replaced are
//     dropped.
//
// Failures are raised as relaydesk::RuntimeError with the numbers below.
// Addresses go out with only the bytes that cannot stand in an HTTP request line
// (space, control characters, bytes above 127) percent-encoded; see RequestAddress.h.
// HTTPS certificates are verified against the system's store. Only http and https are
// accepted; redirects are followed. Proxies come from the usual environment variables.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/error/RuntimeError.h"
#include "platform/signing/Signing.h"

namespace relaydesk::transfer {

// States reported through StateChanged (the control's numbering).
inline constexpr int icNone = 0;
inline constexpr int icRequesting = 5;
inline constexpr int icError = 11;
inline constexpr int icResponseCompleted = 12;
// This control's own states: a try failed and the next waits for its pause (see
// RetryAttempt), and a broken-off body flows again.
inline constexpr int icRetrying = 13;
inline constexpr int icResumed = 14;

// Failure numbers.
inline constexpr std::int32_t kBadUrl = 35752;          // "URL is malformed"
inline constexpr std::int32_t kCannotConnect = 35754;   // server down, name unknown, TLS refused
inline constexpr std::int32_t kRequestFailed = 35756;   // the transfer broke off
inline constexpr std::int32_t kTimedOut = 35761;        // connect or stall time-out
inline constexpr std::int32_t kStillExecuting = 35764;  // Execute while a request runs
inline constexpr std::int32_t kReplyTooLarge = 35765;   // OpenURL reply above the cap
inline constexpr std::int32_t kCancelled = 35766;       // OpenURL or GetChunk after Cancel

// The largest reply OpenURL accepts; a larger one is refused, not buffered.
inline constexpr std::size_t kOpenUrlReplyCap = 16u * 1024u * 1024u;

struct TransferSettings {
    // How long a connection may take to set up.
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(30)};
    // A request that receives nothing for this long ends with kTimedOut: counted from
    // the start of the request while it waits for the reply, then from the last bytes
    // received. Time the worker spends waiting for a full buffer to be read is not
    // counted.
    std::chrono::milliseconds stallTimeout{std::chrono::seconds(30)};
    // The pauses before the second, third, ... try of a request whose connection
    // failed or broke off; empty: a failure is final at once.
    std::vector<std::chrono::milliseconds> retryPauses{
        std::chrono::milliseconds(500), std::chrono::milliseconds(1000), std::chrono::milliseconds(2000),
        std::chrono::milliseconds(4000), std::chrono::milliseconds(8000)};
    // Whether a download takes its body's SHA-256 (BodyDigest) as it streams in.
    bool digestBody = true;
    // A PEM file of trusted certificate authorities used instead of the system's
    // store; empty means the system's store.
    std::string certificateAuthorities;
};

class InternetTransfer {
public:
    using Bytes = std::vector<std::uint8_t>;
    using StateChangedHandler = std::function<void(int state)>;

    explicit InternetTransfer(TransferSettings settings = {});
    ~InternetTransfer();  // cancels a running request
    InternetTransfer(const InternetTransfer&) = delete;
    InternetTransfer& operator=(const InternetTransfer&) = delete;

    // The handler of the StateChanged event.
    void SetStateChanged(StateChangedHandler handler);

    // Whether the downloads started from now on take their body's SHA-256
    // (TransferSettings::digestBody).
    void SetDigestBody(bool take);

    // One GET of `url`; returns the whole reply's body as bytes, letting the event loop
    // run while it waits. A connection that fails or breaks off is tried again as a
    // fresh GET (see the top of this file). Raises when the server cannot be reached,
    // on a time-out, when the transfer breaks off, once the tries are used up,
    // (kReplyTooLarge) when the reply exceeds kOpenUrlReplyCap, and (kCancelled) when
    // Cancel was called meanwhile, also during a pause before another try. The HTTP
    // status is not examined; ResponseCode and GetHeader describe the reply.
    std::string OpenURL(const std::string& url);

    // Starts `verb` ("GET") of `url` and returns at once. Raises kStillExecuting while
    // an earlier request still runs, kBadUrl for a verb other than GET.
    void Execute(const std::string& url, const std::string& verb);

    // The value of the response header `name` (compared ignoring case), or "" when the
    // response has no such header or has not arrived yet.
    std::string GetHeader(const std::string& name) const;

    // The HTTP status of the last response (0 before one arrived).
    int ResponseCode() const;
    // The words the server put after the status number ("Not Found"); "" when it sent
    // none (HTTP/2) or before a response arrived.
    std::string StatusText() const;

    // What ended the last request unsuccessfully (also before any response arrived);
    // nothing while it runs, after it succeeded, or after Cancel.
    std::optional<RuntimeError> Failure() const;

    // The next piece of the body, at most `size` bytes; see the top of this file.
    Bytes GetChunk(std::size_t size);

    // The SHA-256 of a download's whole body (its resumed parts included), taken on
    // the worker as the body streams in, so a caller can check the file without a
    // second pass and without the cost on its own thread; nothing until the body has
    // arrived whole (GetChunk has an empty chunk to give), after a failure or Cancel,
    // and for OpenURL.
    std::optional<signing::Digest> BodyDigest() const;

    // True from Execute until the worker has finished receiving or Cancel was called
    // (also while it waits to try again).
    bool StillExecuting() const;

    // Which try of the running request waits for its pause or is being asked (1 for
    // the first try again, up to the number of pauses); 0 while none is. For a
    // download this is the try the last StateChanged(icRetrying) announced, until
    // icResumed, 12 or 11 follows, so the handler sees one consistent story.
    int RetryAttempt() const;

    // Aborts the running request; returns once the worker has stopped (promptly, also
    // when the buffer is full). Harmless when nothing runs.
    void Cancel();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace relaydesk::transfer
