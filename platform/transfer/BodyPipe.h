#pragma once
// A bounded byte pipe between the worker that receives a response body and the
// thread that reads it. Memory stays at the capacity whatever the body's size: a
// writer that finds the pipe full waits until the reader has made room.
//
// One writer and one reader. Each side copies its bytes without taking a lock: the
// ring positions are the running totals of bytes written and read, and a side only
// touches the part of the ring that the other side's total has handed to it. The
// lock is taken only to go to sleep on an empty or full ring and to wake the other
// side, so a reader taking small pieces never stalls the writer's copy.
//
// The writer may start the body again from its first byte (Restart); the reader then
// drops what was written before and learns of it (TakeRestart) before it is handed
// any byte written after, so old and new bytes never meet in one read.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace relaydesk::transfer {

class BodyPipe {
public:
    explicit BodyPipe(std::size_t capacity);

    // Writer: copies all bytes in, waiting while the pipe is full. False (nothing more
    // is taken) once the reader has abandoned the pipe.
    bool Write(const std::uint8_t* data, std::size_t size);

    // Writer: no more bytes will come.
    void Close();

    // Writer: the bytes written so far are void; what follows is the body again from
    // its first byte.
    void Restart();

    // Reader: moves up to `size` bytes to the end of `out` and returns how many. On an empty
    // open pipe it waits until a quarter of the ring is filled, the pipe is closed, or
    // a `slice` has passed with some bytes in; after every empty `slice` it calls
    // `whileWaiting` (when given, without holding the pipe's lock). Returns 0 when the
    // pipe is closed and drained, abandoned, or a Restart waits to be taken.
    std::size_t Read(std::vector<std::uint8_t>& out, std::size_t size,
                     const std::function<void()>& whileWaiting = {},
                     std::chrono::milliseconds slice = std::chrono::milliseconds(20));

    // Reader: gives up on the rest. Wakes a waiting writer (its Write returns false)
    // and a waiting reader, and drops what is buffered.
    void Abandon();
    bool Abandoned() const;

    // Reader: true once for any number of Restarts since the last call; the bytes
    // written before the latest one are dropped unread.
    bool TakeRestart();

private:
    std::size_t used() const { return written_.load() - read_.load(); }
    std::size_t freeSpace() const { return ring_.size() - used(); }
    // Either side is woken once a quarter of the ring is ready for it, so the two
    // threads hand over in large batches rather than for every small piece.
    std::size_t wakeMark() const { return std::max<std::size_t>(ring_.size() / 4, 1); }

    // Sleeps on `wake` until `ready` holds (or `limit` has passed). `waiting` tells the
    // other side that a wake-up is wanted; it is set before `ready` is looked at again,
    // so a change published meanwhile is either seen here or answered by a wake-up.
    void sleepUntil(std::condition_variable& wake, std::atomic<bool>& waiting,
                    const std::function<bool()>& ready, std::optional<std::chrono::milliseconds> limit);
    void wakeIfWaiting(std::condition_variable& wake, std::atomic<bool>& waiting);

    std::vector<std::uint8_t> ring_;
    std::atomic<std::size_t> written_{0};  // bytes ever written; the write position is this modulo the size
    std::atomic<std::size_t> read_{0};     // bytes ever read
    std::atomic<bool> closed_{false};
    std::atomic<bool> abandoned_{false};
    std::atomic<bool> readerWaiting_{false};
    std::atomic<bool> writerWaiting_{false};
    // Set by Restart before any later byte is counted in written_; restartAt_ (under
    // mutex_) is written_ at that moment.
    std::atomic<bool> restartPending_{false};
    std::size_t restartAt_ = 0;
    std::mutex mutex_;
    std::condition_variable readable_;
    std::condition_variable writable_;
};

}  // namespace relaydesk::transfer
