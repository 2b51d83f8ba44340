#pragma once
// One HTTP exchange of the transfer control, as each system's HTTP client carries it
// out: send a GET (with a range and its validator when asked), then hand over the final
// response's head and its body piece by piece, on the worker thread that made the
// request. What the control does with it (tries, resumes, limits, the hand-over to the
// reader) lies above, the same on every system.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/transfer/ResponseHead.h"

namespace relaydesk::transfer {

struct HttpRequest {
    std::string address;  // http:// or https://, already in its wire form (RequestAddress.h)
    // Ask for the body from this byte on ("Range: bytes=N-"), only while it still is
    // the version named by `ifRange` ("If-Range").
    std::optional<std::uint64_t> rangeFrom;
    std::string ifRange;
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(30)};
    // A PEM file of trusted certificate authorities instead of the system's store;
    // empty: the system's store.
    std::string certificateAuthorities;
};

// Why an exchange failed: one of the control's failure numbers (InternetTransfer.h),
// the client's own words, and whether another try may not meet it (the connection
// could not be made or broke off, nothing came in time).
struct HttpFailure {
    std::int32_t number = 0;
    std::string detail;
    bool transient = false;
};

class HttpSession {
public:
    using Clock = std::chrono::steady_clock;

    // What came in the last call of Next.
    struct Arrival {
        enum Kind {
            kNothingYet,  // nothing by `wakeBy`; the exchange goes on
            kHeadBytes,   // `size` bytes of a response head (the final one is still to come)
            kHead,        // the final response's head (Head()); the body follows
            kBody,        // `size` bytes of the body at `data`, valid until the next call
            kEnd,         // the body arrived whole
            kFailed,      // Failure() says why; the exchange is over
        };
        Kind kind = kNothingYet;
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
    };

    // The client of this system; made on the thread that owns the control.
    static std::unique_ptr<HttpSession> Create();

    virtual ~HttpSession() = default;

    // Starts `request` afresh on a new connection; what an earlier one left is dropped.
    // Redirects are followed, but one from https to anything but https fails
    // (kInsecureRedirect) before it is followed.
    virtual void Send(const HttpRequest& request) = 0;

    // Waits for what comes next. A client that can wait in slices returns kNothingYet
    // by `wakeBy`; none waits past `giveUpAt`: silence until then fails with kTimedOut.
    // kHead always comes before the first kBody and before kEnd.
    virtual Arrival Next(Clock::time_point wakeBy, Clock::time_point giveUpAt) = 0;

    // The final response's head, once Next gave kHead.
    virtual const ResponseHead& Head() const = 0;
    virtual HttpFailure Failure() const = 0;

    // The exchange is over (the worker, after its last Next): its connection goes now,
    // not when the session does.
    virtual void Close() = 0;

    // From any thread: the exchange is to end; a Next that waits returns promptly.
    virtual void Abort() = 0;
};

}  // namespace relaydesk::transfer
