/*
 * Drives a CallBridge from the test's thread, which plays the main loop: page messages go in, and
 * the events they queue are handed back to handle_event(). The fake platform and core write what
 * reaches them into one shared log, so comparing the log checks the order of steps as well. Worker
 * calls run on a real thread, and the fake core holds `apply` at a gate so that a test can act
 * during the write. The gate has to be opened before waiting for that write's result.
 */
#include "desktop/call_bridge.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "desktop/event_queue.hpp"

namespace kelvane::desktop {
namespace {

using namespace std::chrono_literals;

// The refusal for a call that cannot get the state, whether a worker holds it or a fault has
// poisoned it.
constexpr const char* busy = "Дождитесь окончания записи в драйвер.";

// One record of what happened, in order, across the platform and the core.
using Log = std::vector<std::string>;

class FakePlatform final : public Platform {
  public:
    explicit FakePlatform(Log& log) : log_(log) {}

    void run_script(const std::string& script) override { log_.push_back(script); }
    Status register_raw_input(bool on) override {
        log_.push_back(on ? "raw on" : "raw off");
        // The request is logged before it is refused, so a failed attempt still shows as `raw on`.
        if (on && refuse_raw_input) {
            return failure("Access denied.");
        }
        return {};
    }
    Result<std::string> identify_mouse(std::uint64_t handle) override {
        return "mouse " + std::to_string(handle);
    }
    void exit_loop(int code) override { log_.push_back("exit " + std::to_string(code)); }

    bool refuse_raw_input = false;

  private:
    Log& log_;
};

// A core whose `apply` waits until the test opens its gate, so a driver write
// can be held in flight.
class FakeCore final : public AppCore {
  public:
    explicit FakeCore(Log& log) : log_(log) {}

    // The bridge's mechanics are exercised with a few rows of each kind; the
    // real table is checked against the bridge in the app tests.
    std::optional<OperationKind> operation(std::string_view op) const override {
        // Names are compared with their case, so `Apply` falls through to nullopt, and the bridge
        // then runs it on the main thread.
        if (op == "apply" || op == "undo" || op == "raw_mode" || op == "device_apply") {
            return OperationKind{RunsOn::worker, RawInput::stops};
        }
        if (op == "init" || op == "refresh" || op == "cal_end" || op == "cal_reset" ||
            op == "cal_cancel") {
            return OperationKind{RunsOn::main_thread, RawInput::stops};
        }
        if (op == "cal_start") {
            return OperationKind{RunsOn::main_thread, RawInput::arms};
        }
        return std::nullopt;
    }

    Result<json::JsonText> dispatch(const wire::Call& call) override {
        // Runs on the worker and leaves no log entry: the log has no lock, and the test's thread
        // may be reading it.
        if (call.op == "apply") {
            std::unique_lock lock(mutex_);
            entered_ = true;
            changed_.notify_all();
            // Waiting releases mutex_, so wait_until_entered() and open_gate() can take it
            // meanwhile.
            changed_.wait(lock, [this] { return open_; });
            return json::JsonText{"{\"applied\":" + std::to_string(call.id) + "}"};
        }
        log_.push_back("dispatch " + call.op);
        // Thrown, not returned as a failure: the bridge answers a failure, but not this.
        if (call.op == "fault") {
            throw std::runtime_error("internal fault");
        }
        if (call.op == "fail") {
            return failure("Сбой \"операции\"");
        }
        return json::JsonText{"null"};
    }
    void abort_pass() override { log_.push_back("abort_pass"); }
    void take_raw_input(const RawMouseMessage& message, const IdentifyMouse& identify) override {
        // The handle is resolved through the callback, so handle 9 is logged as `mouse 9`, the
        // fake platform's answer.
        log_.push_back("raw input " + std::to_string(message.x) + " " +
                       identify(message.handle).value_or("?"));
    }
    void clear_raw_devices() override { log_.push_back("clear raw devices"); }

    // Returns once a worker is inside dispatch() and so holds the state. entered_ is not reset, so
    // this marks only the first `apply` of a test.
    void wait_until_entered() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return entered_; });
    }
    // The gate stays open for the rest of the test, and later `apply` calls pass straight through.
    void open_gate() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

  private:
    Log& log_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool open_ = false;
};

class CallBridgeTest : public ::testing::Test {
  protected:
    CallBridgeTest() {
        auto owned = std::make_unique<FakeCore>(log);
        // Taken before the core moves into GuardedState, which owns it from then on. The tests use
        // this pointer for the gate, which must work without the state's lock because the worker
        // holds it.
        core = owned.get();
        state = std::make_shared<GuardedState>(std::move(owned));
        bridge = std::make_unique<CallBridge>(platform, state, [queue = queue](AppEvent event) {
            return queue->post(std::move(event));
        });
    }
    ~CallBridgeTest() override {
        // A worker still at the gate could not finish, so the gate opens first and its result is
        // then handled. A test may therefore end with a write in flight.
        core->open_gate();
        while (bridge->write_in_flight()) {
            wait_and_handle();
        }
    }

    // Posts a page message and lets the loop handle what it queued.
    void post(const std::string& text) {
        bridge->on_page_message(text);
        // take() does not block. A worker's result that arrives after this loop is left for
        // wait_and_handle().
        while (auto event = queue->take()) {
            bridge->handle_event(std::move(*event));
        }
    }
    void call(std::uint32_t id, const std::string& op) {
        post(R"({"id":)" + std::to_string(id) + R"(,"op":")" + op + R"("})");
    }
    // Handles events until the worker's result has been handled (it may have
    // been already, when the worker was quick).
    void wait_and_handle() {
        // The deadline turns a lost result into a failure instead of a hang.
        for (auto deadline = std::chrono::steady_clock::now() + 10s;
             std::chrono::steady_clock::now() < deadline;) {
            if (!bridge->write_in_flight()) {
                return;
            }
            if (auto event = queue->take()) {
                bridge->handle_event(std::move(*event));
            } else {
                std::this_thread::sleep_for(1ms);
            }
        }
        FAIL() << "no worker result";
    }

    // `text` is inserted as it stands, so the caller must pass it already escaped for JSON. The
    // keys are in alphabetical order, as in the bridge's script.
    static std::string failed(std::uint32_t id, const std::string& text) {
        return "window.kelvaneReply?.({\"error\":\"" + text + "\",\"id\":" + std::to_string(id) +
               ",\"ok\":false})";
    }
    static std::string ok(std::uint32_t id, const std::string& data = "null") {
        return "window.kelvaneReply?.({\"data\":" + data + ",\"id\":" + std::to_string(id) +
               ",\"ok\":true})";
    }

    // The order matters: the log comes first because the platform and the core hold references to
    // it, and the bridge last so that it is destroyed before what it uses.
    Log log;
    FakePlatform platform{log};
    FakeCore* core = nullptr;
    std::shared_ptr<GuardedState> state;
    std::shared_ptr<EventQueue<AppEvent>> queue = std::make_shared<EventQueue<AppEvent>>([] {});
    std::unique_ptr<CallBridge> bridge;
};

TEST(ReplyScript, IsTheExactEnvelopeInTheHookCall) {
    EXPECT_EQ(reply_script(7, json::JsonText{"[1,{\"a\":null}]"}),
              R"(window.kelvaneReply?.({"data":[1,{"a":null}],"id":7,"ok":true}))");
    // The largest 32-bit id, and one of each escape: quote, backslash, newline and control byte 1,
    // while Cyrillic letters stay as they are.
    EXPECT_EQ(reply_script(4294967295u, failure("Нет \"драйвера\"\\\n\x01")),
              "window.kelvaneReply?.({\"error\":\"Нет \\\"драйвера\\\"\\\\\\n\\u0001\","
              "\"id\":4294967295,\"ok\":false})");
}

TEST_F(CallBridgeTest, SecondApplyIsRefusedWhileTheFirstIsWriting) {
    call(1, "apply");
    // From here the first write is stuck inside the core, so the second call meets it on every
    // run.
    core->wait_until_entered();
    call(2, "apply");
    EXPECT_EQ(log, (Log{failed(2, busy)}));
    EXPECT_TRUE(bridge->write_in_flight());

    core->open_gate();
    wait_and_handle();
    EXPECT_EQ(log, (Log{failed(2, busy), ok(1, R"({"applied":1})")}));
    EXPECT_FALSE(bridge->write_in_flight());

    call(3, "apply");  // a new write is accepted once the first has answered
    wait_and_handle();
    EXPECT_EQ(log.back(), ok(3, R"({"applied":3})"));
}

// A write's start waits until its worker holds the state, and that wait must
// see the worker's signal however the threads interleave. Here another
// thread keeps the state for a delay swept across the time the main thread
// takes to reach its wait, so the worker gets the state, and signals, at
// every point of it (GCC 12's std::latch lost such a signal on Windows and
// left the main thread asleep for good).
TEST_F(CallBridgeTest, WriteStartsWheneverItsWorkerGetsTheState) {
    core->open_gate();
    for (std::uint32_t id = 1; id <= 400; ++id) {
        std::promise<void> held;
        // The delay grows from 5 to 2000 microseconds in steps of 5.
        std::thread holder([this, &held, delay = std::chrono::microseconds(5 * id)] {
            const auto guard = state->lock();
            const auto until = std::chrono::steady_clock::now() + delay;
            // Signalled with the lock already taken, so the call below is not posted before the
            // state has been held.
            held.set_value();
            // Spins, since a sleep could overshoot a delay of a few microseconds.
            while (std::chrono::steady_clock::now() < until) {
            }
        });
        held.get_future().wait();
        call(id, "apply");
        // Joined before the assertions: a failed ASSERT returns from the test, and destroying a
        // joinable thread would end the program.
        holder.join();
        while (bridge->write_in_flight()) {
            auto done = queue->wait();  // no polling: Wine sleeps 1 ms as 15
            ASSERT_TRUE(done);
            bridge->handle_event(std::move(*done));
        }
        ASSERT_EQ(log.back(), ok(id, R"({"applied":)" + std::to_string(id) + "}"));
    }
}

TEST_F(CallBridgeTest, MainThreadCallsAreRefusedWhileAWorkerHoldsTheState) {
    call(1, "apply");
    core->wait_until_entered();
    // The fake core does not know `response_curve` and lists `init` for the main thread. Both are
    // refused at once, not kept until the write ends.
    call(2, "response_curve");
    call(3, "init");
    EXPECT_EQ(log, (Log{failed(2, busy), failed(3, busy)}));
    core->open_gate();
    wait_and_handle();
    call(4, "response_curve");
    EXPECT_EQ(log.back(), ok(4));
}

TEST_F(CallBridgeTest, CloseDuringAWriteWaitsForItsReply) {
    call(1, "apply");
    core->wait_until_entered();
    bridge->on_close_requested();
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(bridge->close_pending());

    core->open_gate();
    wait_and_handle();
    // The reply goes out before the loop ends; in the other order the page would not learn how its
    // write went.
    EXPECT_EQ(log, (Log{ok(1, R"({"applied":1})"), "exit 0"}));
}

TEST_F(CallBridgeTest, CloseWithoutAWriteExitsAtOnce) {
    call(1, "cal_start");
    log.clear();
    bridge->on_close_requested();
    // `cal_start` left raw input on, so it is switched off and the devices are cleared before the
    // exit.
    EXPECT_EQ(log, (Log{"raw off", "clear raw devices", "exit 0"}));
}

TEST_F(CallBridgeTest, FocusLossDuringAPassStopsRawInputAndAbortsThePass) {
    call(1, "cal_start");
    // The core accepts the start before the platform is asked, and the reply comes last, so the
    // page hears of success only once raw input is on.
    EXPECT_EQ(log, (Log{"dispatch cal_start", "raw on", "clear raw devices", ok(1)}));
    EXPECT_TRUE(bridge->raw_input_on());
    log.clear();

    bridge->on_focus_lost();
    EXPECT_EQ(log, (Log{"raw off", "clear raw devices", "abort_pass"}));
    EXPECT_FALSE(bridge->raw_input_on());
    log.clear();

    bridge->on_focus_lost();  // off already: nothing
    call(2, "curve");
    call(3, "cal_source");
    EXPECT_EQ(log, (Log{"dispatch curve", ok(2), "dispatch cal_source", ok(3)}));
    EXPECT_FALSE(bridge->raw_input_on());
}

TEST_F(CallBridgeTest, RawInputStopsBeforeStoppingAndWorkerOperations) {
    for (const char* op : {"init", "refresh", "cal_end", "cal_reset", "cal_cancel"}) {
        SCOPED_TRACE(op);
        // Arms raw input anew in each round, as the operation under test switches it off.
        call(1, "cal_start");
        log.clear();
        call(2, op);
        EXPECT_EQ(log, (Log{"raw off", "clear raw devices", std::string("dispatch ") + op, ok(2)}));
        EXPECT_FALSE(bridge->raw_input_on());
    }
    call(1, "cal_start");
    log.clear();
    call(2, "apply");
    // `apply` logs nothing itself and its reply is held at the gate, so only the switch-off shows.
    EXPECT_EQ(log, (Log{"raw off", "clear raw devices"}));
}

TEST_F(CallBridgeTest, FailedRegistrationAbortsThePassAndAnswersItsText) {
    platform.refuse_raw_input = true;
    call(1, "cal_start");
    // The core had already started the pass when registration failed, so the bridge takes it back
    // with abort_pass. The reply joins the bridge's own sentence and the platform's text.
    EXPECT_EQ(log, (Log{"dispatch cal_start", "raw on", "abort_pass",
                        failed(1, "Не удалось включить Windows Raw Input. Access denied.")}));
    EXPECT_FALSE(bridge->raw_input_on());
}

TEST_F(CallBridgeTest, RawMessagesReachTheIntakeOnlyWhileAPassIsArmed) {
    RawMouseMessage motion;
    motion.raw_input = true;
    motion.x = 5;
    motion.handle = 9;
    EXPECT_FALSE(bridge->message_hook(motion));
    EXPECT_TRUE(log.empty());

    call(1, "cal_start");
    log.clear();
    EXPECT_FALSE(bridge->message_hook(motion));
    EXPECT_EQ(log, (Log{"raw input 5 mouse 9"}));
}

TEST_F(CallBridgeTest, OnlyValidCallsUnderTheSizeLimitAreAnswered) {
    post(R"({"id":4294967295,"op":"curve"})");
    EXPECT_EQ(log.back(), ok(4294967295u));
    log.clear();

    // In turn: a negative id, a fraction, one above the 32-bit range, a second value after the
    // call, and no JSON at all. Each is dropped without a reply.
    post(R"({"id":-1,"op":"curve"})");
    post(R"({"id":1.5,"op":"curve"})");
    post(R"({"id":4294967296,"op":"curve"})");
    post(R"({"id":1,"op":"curve"} {})");
    post("not json");
    EXPECT_TRUE(log.empty());

    // Padding with white space keeps the call valid; only the length counts.
    const std::string call = R"({"id":5,"op":"curve"})";
    // A message of exactly max_message_bytes is accepted; one byte more is dropped.
    post(call + std::string(max_message_bytes - call.size(), ' '));
    EXPECT_EQ(log.back(), ok(5));
    log.clear();
    post(call + std::string(max_message_bytes + 1 - call.size(), ' '));
    EXPECT_TRUE(log.empty());
}

TEST_F(CallBridgeTest, UnknownOperationsRunOnTheMainThread) {
    call(1, "Apply");
    call(2, "fail");
    EXPECT_EQ(log,
              (Log{"dispatch Apply", ok(1), "dispatch fail", failed(2, "Сбой \\\"операции\\\"")}));
}

TEST_F(CallBridgeTest, AFaultPoisonsTheStateForGood) {
    call(1, "fault");
    EXPECT_EQ(log, (Log{"dispatch fault"}));  // no reply for the faulted call
    log.clear();

    call(2, "curve");
    EXPECT_EQ(log, (Log{failed(2, busy)}));
    log.clear();

    // With the gate open, a worker that reached the core would answer `{"applied":3}`. The state
    // error shows that the fault stops workers too, with a text other than the main thread's.
    core->open_gate();
    call(3, "apply");
    wait_and_handle();
    EXPECT_EQ(log, (Log{failed(3, "Ошибка состояния приложения.")}));
}

TEST_F(CallBridgeTest, EventsSentAfterTheLoopEndedAreDropped) {
    // Page messages travel through the queue, so after closing the call gets neither a dispatch
    // nor a reply.
    queue->close();
    call(1, "curve");
    EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace kelvane::desktop
