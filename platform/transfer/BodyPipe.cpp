#include "platform/transfer/BodyPipe.h"

#include <algorithm>
#include <cstring>

namespace relaydesk::transfer {

BodyPipe::BodyPipe(std::size_t capacity) : ring_(capacity) {}

bool BodyPipe::Write(const std::uint8_t* data, std::size_t size) {
    std::unique_lock lock(mutex_);
    while (size > 0) {
        // A waiting writer is woken only once a quarter of the ring is free, so a
        // reader taking small pieces does not wake it for every piece.
        const std::size_t wanted = std::min(size, wakeMark());
        while (!abandoned_ && freeSpace() < wanted) {
            writerWaiting_ = true;
            writable_.wait(lock);
        }
        writerWaiting_ = false;
        if (abandoned_) return false;

        std::size_t count = std::min(size, freeSpace());
        std::size_t tail = (head_ + used_) % ring_.size();
        std::size_t first = std::min(count, ring_.size() - tail);
        std::memcpy(ring_.data() + tail, data, first);
        std::memcpy(ring_.data(), data + first, count - first);
        used_ += count;
        data += count;
        size -= count;
        if (readerWaiting_ && used_ >= wakeMark()) {
            readerWaiting_ = false;  // one wake-up a wait
            readable_.notify_one();
        }
    }
    return true;
}

void BodyPipe::Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    readable_.notify_all();
}

std::size_t BodyPipe::Read(std::vector<std::uint8_t>& out, std::size_t size,
                           const std::function<void()>& whileWaiting,
                           std::chrono::milliseconds slice) {
    if (size == 0) return 0;
    std::unique_lock lock(mutex_);
    // A reader that has emptied the ring is woken once a quarter of it is filled again
    // (or at the end), so the two threads hand over in large batches; a slow stream is
    // still handed out after at most one slice.
    auto batchReady = [&] { return abandoned_ || closed_ || used_ >= wakeMark(); };
    while (used_ == 0 && !batchReady()) {
        readerWaiting_ = true;
        readable_.wait_for(lock, slice);
        readerWaiting_ = false;
        if (batchReady() || used_ > 0) break;
        if (whileWaiting) {
            lock.unlock();
            whileWaiting();
            lock.lock();
        }
    }
    if (abandoned_) return 0;

    std::size_t count = std::min(size, used_);
    std::size_t first = std::min(count, ring_.size() - head_);
    out.reserve(out.size() + count);
    out.insert(out.end(), ring_.data() + head_, ring_.data() + head_ + first);
    out.insert(out.end(), ring_.data(), ring_.data() + (count - first));
    head_ = (head_ + count) % ring_.size();
    used_ -= count;
    if (used_ == 0) head_ = 0;
    if (writerWaiting_ && freeSpace() >= wakeMark()) {
        writerWaiting_ = false;  // one wake-up a wait
        writable_.notify_one();
    }
    return count;
}

void BodyPipe::Abandon() {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    used_ = 0;
    head_ = 0;
    readable_.notify_all();
    writable_.notify_all();
}

bool BodyPipe::Abandoned() const {
    std::lock_guard lock(mutex_);
    return abandoned_;
}

}  // namespace relaydesk::transfer
