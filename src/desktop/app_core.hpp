#pragma once

// The application core as the call bridge sees it: one dispatcher over the
// shared application state, the pass abort, and the raw input intake; and
// the lock with its poisoned mark that guards them.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "calibration/raw_input.hpp"
#include "engine/result.hpp"
#include "json/json_writer.hpp"
#include "wire/records.hpp"

namespace kelvane::desktop {

// One window message as the calibration intake needs it, and the platform's
// identification of a raw input device.
using RawMouseMessage = calibration::RawMouseMessage;
using IdentifyMouse = calibration::IdentifyMouse;

// Where the bridge runs an operation: on the main thread, trying the state
// lock, or on a worker thread of its own (a driver write, one at a time).
enum class RunsOn { main_thread, worker };

// What an operation does to raw mouse input: leaves it, switches it off
// before running, or switches it on once the operation has succeeded.
enum class RawInput { unchanged, stops, arms };

// The bridge's part of an operation's row in the core's table.
struct OperationKind {
    RunsOn runs_on = RunsOn::main_thread;
    RawInput raw_input = RawInput::unchanged;
};

class AppCore {
  public:
    virtual ~AppCore() = default;

    // The row of operation `op` (exact text); nothing for an operation the
    // core does not know, which the bridge runs on the main thread to be
    // refused there. The table never changes, so no lock is needed.
    [[nodiscard]] virtual std::optional<OperationKind> operation(std::string_view op) const = 0;

    // Runs one operation; the JSON text of its result or a failure text.
    // Called with the state lock held, on the main thread or on a worker.
    [[nodiscard]] virtual Result<json::JsonText> dispatch(const wire::Call& call) = 0;

    // Ends the current calibration pass without a result. Lock held.
    virtual void abort_pass() = 0;

    // Feeds one window message to the calibration intake. Main thread, lock
    // held, only while raw input is on.
    virtual void take_raw_input(const RawMouseMessage& message, const IdentifyMouse& identify) = 0;

    // Forgets every mouse identified since raw input was switched on. Main
    // thread only; this table is not part of the guarded state, so the lock
    // is not needed.
    virtual void clear_raw_devices() = 0;
};

// The application state behind its one lock. The mark `poisoned` is set when
// an operation leaves through an internal fault while holding the lock, and
// never cleared.
class GuardedState {
  public:
    explicit GuardedState(std::unique_ptr<AppCore> core) : core_(std::move(core)) {}

    class Guard {
      public:
        Guard(Guard&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr)),
              lock_(std::move(other.lock_)),
              exceptions_(other.exceptions_) {}
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            if (owner_ != nullptr && std::uncaught_exceptions() > exceptions_) {
                owner_->poisoned_ = true;
            }
        }

        [[nodiscard]] bool poisoned() const { return owner_->poisoned_; }
        [[nodiscard]] AppCore& core() const { return *owner_->core_; }

      private:
        friend class GuardedState;
        Guard(GuardedState& owner, std::unique_lock<std::mutex> lock)
            : owner_(&owner), lock_(std::move(lock)), exceptions_(std::uncaught_exceptions()) {}

        GuardedState* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_;
    };

    // Never waits: nothing when another thread holds the lock.
    [[nodiscard]] std::optional<Guard> try_lock() {
        std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock()) {
            return std::nullopt;
        }
        return Guard(*this, std::move(lock));
    }

    [[nodiscard]] Guard lock() { return Guard(*this, std::unique_lock(mutex_)); }

    // The raw device table lives beside the guarded state (main thread only).
    void clear_raw_devices() { core_->clear_raw_devices(); }

    // The operation table is constant, so reading it needs no lock.
    [[nodiscard]] OperationKind operation(std::string_view op) const {
        return core_->operation(op).value_or(OperationKind{});
    }

  private:
    std::mutex mutex_;
    bool poisoned_ = false;  // guarded by mutex_
    std::unique_ptr<AppCore> core_;
};

}  // namespace kelvane::desktop
