#pragma once

// The event loop's own queue: any thread posts, the loop's thread takes the
// events in the order they were posted. Posting wakes the loop through the
// platform's wake-up; after `close` (the loop has ended) posts are refused.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace kelvane::desktop {

template <class Event>
class EventQueue {
  public:
    // `wake` is called after each successful post, from the posting thread;
    // it must be safe to call from any thread.
    explicit EventQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

    // false when the loop no longer runs: the event is dropped.
    bool post(Event event) {
        {
            const std::lock_guard guard(mutex_);
            if (closed_) {
                return false;
            }
            events_.push_back(std::move(event));
        }
        posted_.notify_one();
        wake_();
        return true;
    }

    [[nodiscard]] std::optional<Event> take() {
        const std::lock_guard guard(mutex_);
        if (events_.empty()) {
            return std::nullopt;
        }
        Event event = std::move(events_.front());
        events_.pop_front();
        return event;
    }

    // Sleeps until an event arrives; nothing once the queue is closed.
    [[nodiscard]] std::optional<Event> wait() {
        std::unique_lock lock(mutex_);
        posted_.wait(lock, [this] { return closed_ || !events_.empty(); });
        if (events_.empty()) {
            return std::nullopt;
        }
        Event event = std::move(events_.front());
        events_.pop_front();
        return event;
    }

    void close() {
        const std::lock_guard guard(mutex_);
        closed_ = true;
        events_.clear();
        posted_.notify_all();
    }

  private:
    std::function<void()> wake_;
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<Event> events_;
    bool closed_ = false;
};

}  // namespace kelvane::desktop
