#pragma once
// A bounded byte pipe between the worker that receives a response body and the
// thread that reads it. Memory stays at the capacity whatever the body's size: a
// writer that finds the pipe full waits until the reader has made room.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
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

    // Reader: moves up to `size` bytes to the end of `out` and returns how many. On an empty
    // open pipe it waits until a quarter of the ring is filled, the pipe is closed, or
    // a `slice` has passed with some bytes in; after every empty `slice` it calls
    // `whileWaiting` (when given, without holding the pipe's lock). Returns 0 when the
    // pipe is closed and drained, or abandoned.
    std::size_t Read(std::vector<std::uint8_t>& out, std::size_t size,
                     const std::function<void()>& whileWaiting = {},
                     std::chrono::milliseconds slice = std::chrono::milliseconds(20));

    // Reader: gives up on the rest. Wakes a waiting writer (its Write returns false)
    // and a waiting reader, and drops what is buffered.
    void Abandon();
    bool Abandoned() const;

private:
    std::size_t freeSpace() const { return ring_.size() - used_; }
    std::size_t wakeMark() const { return std::max<std::size_t>(ring_.size() / 4, 1); }

    mutable std::mutex mutex_;
    std::condition_variable readable_;
    std::condition_variable writable_;
    std::vector<std::uint8_t> ring_;
    std::size_t head_ = 0;  // where the next byte is read
    std::size_t used_ = 0;
    bool closed_ = false;
    bool abandoned_ = false;
    bool readerWaiting_ = false;
    bool writerWaiting_ = false;
};

}  // namespace relaydesk::transfer
