#include "desktop/call_bridge.hpp"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "desktop/texts.hpp"
#include "wire/decode.hpp"
#include "wire/reply.hpp"

namespace kelvane::desktop {
namespace {

// Tells the main thread once that the worker holds the state. A mutex and a
// condition variable rather than std::latch: where the system has no futex
// (Windows), GCC 12's std::latch waits through libstdc++'s fallback, which
// checks the count before taking its mutex while the count-down notifies
// without it; a count-down between the two is never seen and the main thread
// sleeps for good. Shared with the worker, so neither side can outlive it.
class Holding {
  public:
    void signal() {
        const std::lock_guard lock(mutex_);
        held_ = true;
        changed_.notify_one();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return held_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
};

// Signals once, at the latest when it goes out of scope.
class Arrival {
  public:
    explicit Arrival(Holding& holding) : holding_(holding) {}
    Arrival(const Arrival&) = delete;
    Arrival& operator=(const Arrival&) = delete;
    ~Arrival() { arrive(); }

    void arrive() {
        if (!arrived_) {
            arrived_ = true;
            holding_.signal();
        }
    }

  private:
    Holding& holding_;
    bool arrived_ = false;
};

// Runs on the worker thread: waits for the state, says it holds it, runs the
// operation and hands the result back through the loop.
void run_worker(const std::shared_ptr<GuardedState>& state, const EventProxy& proxy,
                const wire::Call& call, Holding& holding) {
    std::optional<Result<json::JsonText>> result;
    Arrival arrival(holding);
    try {
        auto guard = state->lock();
        arrival.arrive();
        if (guard.poisoned()) {
            result = failure(texts::poisoned);
        } else {
            result = guard.core().dispatch(call);
        }
    } catch (...) {
        // The lock is now poisoned; this call gets no reply and the write
        // stays in flight.
        return;
    }
    proxy(DoneEvent{call.id, std::move(*result)});
}

}  // namespace

CallBridge::CallBridge(Platform& platform, std::shared_ptr<GuardedState> state, EventProxy proxy)
    : platform_(platform), state_(std::move(state)), proxy_(std::move(proxy)) {}

CallBridge::~CallBridge() {
    // Reached only when no write is in flight: the worker has sent its result
    // and is at most finishing.
    if (worker_.joinable()) {
        worker_.join();
    }
}

void CallBridge::on_page_message(std::string_view text) {
    if (text.size() > max_message_bytes) {
        return;
    }
    auto call = wire::decode_call(text);
    if (!call) {
        return;
    }
    proxy_(CallEvent{std::move(*call)});
}

void CallBridge::handle_event(AppEvent event) {
    if (auto* call = std::get_if<CallEvent>(&event)) {
        handle_call(std::move(call->call));
        return;
    }
    auto& done = std::get<DoneEvent>(event);
    write_in_flight_ = false;
    send_reply(done.id, std::move(done.result));
    if (close_pending_) {
        platform_.exit_loop(0);
    }
}

void CallBridge::handle_call(wire::Call call) {
    const OperationKind kind = state_->operation(call.op);
    if (kind.runs_on == RunsOn::worker) {
        if (write_in_flight_) {
            send_reply(call.id, failure(texts::busy));
            return;
        }
        write_in_flight_ = true;
    }
    if (kind.raw_input == RawInput::stops) {
        stop_raw_input();
    }
    if (kind.runs_on == RunsOn::worker) {
        start_worker(std::move(call));
    } else {
        dispatch_on_main_thread(call, kind);
    }
}

void CallBridge::start_worker(wire::Call call) {
    // The previous worker has already handed back its result.
    if (worker_.joinable()) {
        worker_.join();
    }
    // The main thread goes on only once the worker holds the state, so
    // every call after a write's start finds it taken, however slowly the
    // thread starts; nothing else holds the state meanwhile.
    auto holding = std::make_shared<Holding>();
    try {
        worker_ = std::thread([state = state_, proxy = proxy_, call = std::move(call), holding] {
            run_worker(state, proxy, call, *holding);
        });
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "kelvane: cannot start a worker thread: %s\n", error.what());
        std::abort();
    }
    holding->wait();
}

void CallBridge::dispatch_on_main_thread(const wire::Call& call, OperationKind kind) {
    Result<json::JsonText> result = failure(texts::busy);
    try {
        if (auto guard = state_->try_lock(); guard && !guard->poisoned()) {
            result = guard->core().dispatch(call);
        }
    } catch (...) {
        return;  // the lock is poisoned; the call gets no reply
    }
    if (kind.raw_input == RawInput::arms && result) {
        if (Status on = set_raw_input(true); on) {
            state_->clear_raw_devices();
            raw_input_on_ = true;
        } else {
            try {
                auto guard = state_->lock();
                if (!guard.poisoned()) {
                    guard.core().abort_pass();
                }
            } catch (...) {
                return;
            }
            result = failure(std::move(on).error());
        }
    }
    send_reply(call.id, std::move(result));
}

void CallBridge::on_close_requested() {
    stop_raw_input();
    if (write_in_flight_) {
        close_pending_ = true;
        return;
    }
    platform_.exit_loop(0);
}

void CallBridge::on_focus_lost() {
    if (!raw_input_on_) {
        return;
    }
    stop_raw_input();
    try {
        if (auto guard = state_->try_lock(); guard && !guard->poisoned()) {
            guard->core().abort_pass();
        }
    } catch (...) {
        // poisoned by the guard
    }
}

bool CallBridge::message_hook(const RawMouseMessage& message) {
    if (!raw_input_on_) {
        return false;
    }
    try {
        if (auto guard = state_->try_lock(); guard && !guard->poisoned()) {
            guard->core().take_raw_input(
                message, [this](std::uint64_t handle) { return platform_.identify_mouse(handle); });
        }
    } catch (...) {
        // poisoned by the guard
    }
    return false;
}

Status CallBridge::set_raw_input(bool on) {
    if (Status registered = platform_.register_raw_input(on); !registered) {
        return failure(std::string(texts::raw_input_failed) + registered.error());
    }
    return {};
}

void CallBridge::stop_raw_input() {
    if (!raw_input_on_) {
        return;
    }
    raw_input_on_ = false;
    (void)set_raw_input(false);
    state_->clear_raw_devices();
}

void CallBridge::send_reply(std::uint32_t id, Result<json::JsonText> result) {
    platform_.run_script(reply_script(id, std::move(result)));
}

std::string reply_script(std::uint32_t id, Result<json::JsonText> result) {
    // Written around the reply in place, as the reply is around the data.
    std::string script = std::move(wire::encode_reply(id, std::move(result)).text);
    script.insert(0, "window.kelvaneReply?.(");
    script += ')';
    return script;
}

}  // namespace kelvane::desktop
