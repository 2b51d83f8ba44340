#include "platform/transfer/BodyPipe.h"

#include <algorithm>
#include <cstring>

namespace relaydesk::transfer {

BodyPipe::BodyPipe(std::size_t capacity) : ring_(capacity) {}

void BodyPipe::sleepUntil(std::condition_variable& wake, std::atomic<bool>& waiting,
                          const std::function<bool()>& ready, std::optional<std::chrono::milliseconds> limit) {
    std::unique_lock lock(mutex_);
    waiting = true;
    if (limit) {
        wake.wait_for(lock, *limit, ready);
    } else {
        wake.wait(lock, ready);
    }
    waiting = false;
}

void BodyPipe::wakeIfWaiting(std::condition_variable& wake, std::atomic<bool>& waiting) {
    if (!waiting) return;
    // Taking the lock makes sure the sleeper is inside its wait, not between its last
    // look at the ring and the wait, before it is woken.
    { std::lock_guard lock(mutex_); }
    wake.notify_one();
}

bool BodyPipe::Write(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const std::size_t wanted = std::min(size, wakeMark());
        if (!abandoned_ && freeSpace() < wanted) {
            sleepUntil(writable_, writerWaiting_, [&] { return abandoned_ || freeSpace() >= wanted; }, std::nullopt);
        }
        if (abandoned_) return false;

        const std::size_t count = std::min(size, freeSpace());
        const std::size_t tail = written_.load() % ring_.size();
        const std::size_t first = std::min(count, ring_.size() - tail);
        std::memcpy(ring_.data() + tail, data, first);
        std::memcpy(ring_.data(), data + first, count - first);
        written_ += count;  // hands the bytes to the reader
        data += count;
        size -= count;
        if (used() >= wakeMark()) wakeIfWaiting(readable_, readerWaiting_);
    }
    return true;
}

void BodyPipe::Restart() {
    {
        std::lock_guard lock(mutex_);
        restartAt_ = written_.load();
        restartPending_ = true;
    }
    readable_.notify_all();
}

bool BodyPipe::TakeRestart() {
    if (!restartPending_) return false;
    {
        std::lock_guard lock(mutex_);
        read_ = restartAt_;  // the reader's own position: drops the old bytes
        restartPending_ = false;
    }
    if (freeSpace() >= wakeMark()) wakeIfWaiting(writable_, writerWaiting_);
    return true;
}

void BodyPipe::Close() {
    closed_ = true;
    { std::lock_guard lock(mutex_); }
    readable_.notify_all();
}

std::size_t BodyPipe::Read(std::vector<std::uint8_t>& out, std::size_t size,
                           const std::function<void()>& whileWaiting,
                           std::chrono::milliseconds slice) {
    if (size == 0) return 0;
    // A reader that has emptied the ring is woken once a quarter of it is filled again
    // (or at the end); a slow stream is still handed out after at most one slice.
    const auto batchReady = [&] { return abandoned_ || closed_ || restartPending_ || used() >= wakeMark(); };
    while (used() == 0 && !batchReady()) {
        sleepUntil(readable_, readerWaiting_, batchReady, slice);
        if (used() > 0 || batchReady()) break;
        if (whileWaiting) whileWaiting();
    }
    if (abandoned_) return 0;

    // The bytes counted here were all written before any Restart that is not seen
    // pending below: Restart raises the flag before the writer counts another byte.
    const std::size_t available = used();
    if (restartPending_) return 0;
    const std::size_t count = std::min(size, available);
    const std::size_t head = read_.load() % ring_.size();
    const std::size_t first = std::min(count, ring_.size() - head);
    out.reserve(out.size() + count);
    out.insert(out.end(), ring_.data() + head, ring_.data() + head + first);
    out.insert(out.end(), ring_.data(), ring_.data() + (count - first));
    read_ += count;  // hands the room back to the writer
    if (freeSpace() >= wakeMark()) wakeIfWaiting(writable_, writerWaiting_);
    return count;
}

void BodyPipe::Abandon() {
    abandoned_ = true;
    { std::lock_guard lock(mutex_); }
    readable_.notify_all();
    writable_.notify_all();
}

bool BodyPipe::Abandoned() const { return abandoned_; }

}  // namespace relaydesk::transfer
