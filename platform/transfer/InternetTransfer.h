#pragma once
// The transfer control: the HTTP client of the windows that talk to the vendor's
// server. One instance per window; every member is called on the thread that created
// the instance (the user-interface thread). A window runs one request at a time.
//
// Two ways to fetch:
//   OpenURL  one synchronous GET; returns once the whole reply is in, with its body
//            (any HTTP status: an error page with a body is a reply). While it waits
//            it lets the event loop run, as GetChunk does, so the window repaints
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
//     receiving, GetChunk waits for more; while it waits it lets the event loop run
//     (about every 20 ms), so windows repaint and a Cancel press is handled. Once it
//     has emptied the buffer it waits for a large batch, or 20 ms at most when a
//     slow stream brings only a few bytes.
//   - GetChunk returns an empty result only at the true end of a body that arrived
//     whole. A transfer that fails after 12 (broken connection, stall time-out, a
//     body shorter than its Content-Length, a body above its limit) raises
//     RuntimeError from GetChunk once the bytes already buffered have been read, and
//     StateChanged reports icError (11). After Cancel, GetChunk raises kCancelled at
//     once. An empty chunk therefore always means "the whole body has been read".
//   - A request that fails before its headers arrive (server down, connect time-out,
//     certificate refused) reports icError (11) and never 12.
//
// Real networks break: a request whose connection fails, or whose body breaks off (the
// connection drops, the server closes early, nothing arrives for the stall time-out),
// is tried again, up to TransferSettings::retryPauses.size() times (5), after growing
// pauses (0.5, 1, 2, 4, 8 s) that Cancel ends at once. A try that brought at least
// kTriesRenewedAfter (1 MiB) of the body renews the tries, so a long download over a
// flaky line finishes. When a pause begins, StateChanged(icRetrying) is delivered and
// RetryAttempt() says which try is waiting (1 to 5). While GetChunk waits for the body
// it raises icRetrying, icResumed and icRestarted itself, from its wait, so the handler
// that reads the body hears of them (a short pause may go unheard). When the tries run
// out after the body had begun, the failure is kRequestFailed (the connection was
// lost), whatever the last try met.
//   - Before the headers have arrived, the request is asked again as it was.
//   - A body that broke off is asked for from where it stopped when the first reply
//     had a validator that can stand in If-Range (a strong ETag, else Last-Modified):
//     "Range: bytes=N-" (N the bytes already received) with "If-Range: VALIDATOR".
//     Only the rest of the same version is taken: a 206 whose Content-Range starts at
//     N and names the first reply's total length, with the same validators. Then
//     StateChanged(icResumed) is delivered and the body simply goes on. Otherwise the
//     transfer ends, with no further try:
//       kFileChanged    a validator or the total length changed (also a 200 with a new
//                       validator: the answer to an If-Range that no longer matches);
//       kResumeIgnored  a 200 with the same validators (the server sent the whole file
//                       again), or a 206 of another range;
//       kRequestFailed  any other status.
//   - A body whose first reply (a 200) had no such validator cannot be resumed safely:
//     the request is made again from byte 0, and once that reply (a 200) arrives,
//     StateChanged(icRestarted) is delivered (also from GetChunk's wait). From then on
//     every chunk is the body again from its first byte; none of the old bytes is
//     handed out after it, BodyDigest starts afresh, and GetHeader and ResponseCode
//     describe the new reply. A reader that wrote the old bytes starts its file again.
//   - A request (download or OpenURL) whose average rate over the last
//     TransferSettings::lowSpeedTime (60 s) is below lowSpeedLimit (1 KiB/s) ends at
//     once with kTooSlow, with no further try (time spent waiting for the reader to
//     make room is not counted).
//   - SetBodyLimit caps a download's body: a reply announcing more, or a body that
//     grows past it, ends at once with kBodyTooLarge and nothing beyond the limit is
//     handed on; no further try. Without a limit, a body ends at its Content-Length:
//     bytes a server sends beyond it are never read.
//   - OpenURL is retried as a fresh GET the same way, waiting with the event loop
//     running; an HTTP status is a reply and is never retried. While it waits for a
//     pause it delivers StateChanged(icRetrying) (RetryAttempt() set) through the
//     handler. It gives up (kTimedOut) once TransferSettings::replyDeadline (30 s) has
//     passed since it began without a byte of any reply, also between tries, so a
//     server that accepts and never answers costs about 30 s, not every try's stall.
//   - Events are delivered through the event loop of the creating thread (posted, see
//     EventPoster.h),
//     never from the worker. Events of a request that was cancelled or replaced are
//     dropped.
//
// Failures are raised as relaydesk::RuntimeError with the numbers below.
// Addresses go out with only the bytes that cannot stand in an HTTP request line
// (space, control characters, bytes above 127) percent-encoded; see RequestAddress.h.
// HTTPS certificates are verified against the system's store (kCertificateRefused when
// they cannot be). Only http and https are accepted; redirects are followed, except
// that a request begun on https follows only https addresses (an https address sent on
// to http ends with kInsecureRedirect). Proxies come from the system's settings (on
// Linux the usual environment variables, on Windows the system's proxy settings).
//
// The control is the same on every system; each system brings its HTTP client
// (HttpSession.h: libcurl on Linux, WinHTTP on Windows) and its event loop
// (EventPoster.h). On Windows TransferSettings::certificateAuthorities is not used:
// certificates are verified against the system's store alone.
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
// A body that broke off without a validator is asked for again from byte 0: every
// chunk after this state is the body again from its first byte.
inline constexpr int icRestarted = 15;

// Failure numbers.
inline constexpr std::int32_t kBadUrl = 35752;          // "URL is malformed"
inline constexpr std::int32_t kCannotConnect = 35754;   // server down, name unknown, TLS handshake failed
inline constexpr std::int32_t kRequestFailed = 35756;   // the transfer broke off (also: tries used up)
inline constexpr std::int32_t kTimedOut = 35761;        // connect or stall time-out, reply deadline
inline constexpr std::int32_t kStillExecuting = 35764;  // Execute while a request runs
inline constexpr std::int32_t kReplyTooLarge = 35765;   // OpenURL reply above the cap
inline constexpr std::int32_t kCancelled = 35766;       // OpenURL or GetChunk after Cancel
inline constexpr std::int32_t kCertificateRefused = 35769;  // the server's certificate could not be verified
inline constexpr std::int32_t kInsecureRedirect = 35770;    // an https request sent on to http
inline constexpr std::int32_t kFileChanged = 35771;         // the file changed between a break and the resume
inline constexpr std::int32_t kResumeIgnored = 35772;       // the server did not send the rest when asked
inline constexpr std::int32_t kTooSlow = 35773;             // below lowSpeedLimit for lowSpeedTime
inline constexpr std::int32_t kBodyTooLarge = 35774;        // the body grew past its limit

// A try that brought at least this much of the body renews the tries again.
inline constexpr std::uint64_t kTriesRenewedAfter = 1024 * 1024;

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
    // A request whose average rate over the last lowSpeedTime is below lowSpeedLimit
    // bytes a second ends with kTooSlow and is not tried again (0: no floor).
    std::uint64_t lowSpeedLimit = 1024;
    std::chrono::milliseconds lowSpeedTime{std::chrono::seconds(60)};
    // OpenURL gives up (kTimedOut) once this much time has passed since it began
    // without a byte of any reply, across its tries.
    std::chrono::milliseconds replyDeadline{std::chrono::seconds(30)};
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

    // The most body bytes the downloads started from now on accept (the next Execute);
    // nothing: no limit but the reply's Content-Length. A reply announcing more, or a
    // body that grows past it, ends at once with kBodyTooLarge.
    void SetBodyLimit(std::optional<std::uint64_t> bytes);

    // One GET of `url`; returns the whole reply's body as bytes, letting the event loop
    // run while it waits. A connection that fails or breaks off is tried again as a
    // fresh GET (see the top of this file), delivering StateChanged(icRetrying) while
    // it waits for a pause. Raises when the server cannot be reached, on a time-out
    // (also at the reply deadline), when the transfer breaks off, once the tries are used up,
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
    // icResumed, icRestarted, 12 or 11 follows, so the handler sees one consistent story.
    int RetryAttempt() const;

    // Aborts the running request; returns once the worker has stopped (promptly, also
    // when the buffer is full). Harmless when nothing runs.
    void Cancel();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace relaydesk::transfer
