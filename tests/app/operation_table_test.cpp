// The operation table as the call bridge carries it out: every row runs where
// it says and does to raw mouse input what it says.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/dispatch.hpp"
#include "desktop/call_bridge.hpp"
#include "desktop/event_queue.hpp"

namespace kelvane::app {
namespace {

using desktop::OperationKind;
using desktop::RawInput;
using desktop::RunsOn;

// Shared by reference between the fake platform and the fake core, so one object tells what a
// single operation caused on both sides.
struct Seen {
    std::vector<std::string> raw;  // "on"/"off" as the platform was asked
    std::thread::id dispatched_on;
    int replies = 0;
};

class RecordingPlatform final : public desktop::Platform {
  public:
    explicit RecordingPlatform(Seen& seen) : seen_(seen) {}
    // Replies reach the page as scripts, so counting scripts counts replies; their text does not
    // matter here.
    void run_script(const std::string& /*script*/) override { ++seen_.replies; }
    Status register_raw_input(bool on) override {
        seen_.raw.push_back(on ? "on" : "off");
        return {};
    }
    Result<std::string> identify_mouse(std::uint64_t /*handle*/) override { return "mouse"; }
    void exit_loop(int /*code*/) override {}

  private:
    Seen& seen_;
};

// Answers every call with success after noting its thread, and describes
// operations with the real table.
class TableCore final : public desktop::AppCore {
  public:
    explicit TableCore(Seen& seen) : seen_(seen) {}
    std::optional<OperationKind> operation(std::string_view op) const override {
        // The kind comes from the real table, so the bridge is driven by the rows under test while
        // dispatch below stays a stub.
        if (const Operation* row = find_operation(op)) {
            return row->kind;
        }
        return std::nullopt;
    }
    Result<json::JsonText> dispatch(const wire::Call& /*call*/) override {
        // Runs on whichever thread the bridge chose, which the test later compares with its own.
        seen_.dispatched_on = std::this_thread::get_id();
        return json::JsonText{"null"};
    }
    void abort_pass() override {}
    void take_raw_input(const desktop::RawMouseMessage& /*message*/,
                        const desktop::IdentifyMouse& /*identify*/) override {}
    void clear_raw_devices() override {}

  private:
    Seen& seen_;
};

TEST(OperationTable, NamesEveryOperationOnce) {
    std::set<std::string_view> names;
    for (const Operation& row : operations()) {
        // insert reports false for a name already in the set, so a duplicate fails with that name
        // in the message.
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        EXPECT_NE(row.handler, nullptr) << row.name;
    }
    // Adding or removing an operation means changing this number too.
    EXPECT_EQ(names.size(), 20u);
    EXPECT_EQ(find_operation("nothing"), nullptr);
}

TEST(OperationTable, TheBridgeHonoursEveryRow) {
    for (const Operation& row : operations()) {
        SCOPED_TRACE(std::string(row.name));
        // Declared before the platform and the core, so it is destroyed after them and their
        // references stay valid. Each row starts with fresh objects, so no row inherits raw input
        // from the one before.
        Seen seen;
        RecordingPlatform platform(seen);
        auto state = std::make_shared<desktop::GuardedState>(std::make_unique<TableCore>(seen));
        // The wake-up callback does nothing because the test takes events from the queue itself.
        auto queue = std::make_shared<desktop::EventQueue<desktop::AppEvent>>([] {});
        desktop::CallBridge bridge(platform, state, [queue](desktop::AppEvent event) {
            return queue->post(std::move(event));
        });
        const auto handle = [&] {
            while (auto event = queue->take()) {
                bridge.handle_event(std::move(*event));
            }
        };

        // Raw input is on, as during a pass.
        bridge.on_page_message(R"({"id":1,"op":"cal_start","args":{"slot":0}})");
        handle();
        // Without raw input on, a row that stops it would have nothing to switch off. A failure
        // here ends the whole test, not just this row.
        ASSERT_TRUE(bridge.raw_input_on());
        // Drops the reply and the "on" left by cal_start, so the checks below see the second call
        // alone. Assigning keeps the object in place for the references held to it.
        seen = Seen{};

        bridge.on_page_message(R"({"id":2,"op":")" + std::string(row.name) + R"(","args":{}})");
        handle();
        // A worker operation may still be running after handle(). Waiting for events until the
        // write is over keeps the checks from reading Seen too early.
        while (bridge.write_in_flight()) {
            if (auto event = queue->wait()) {
                bridge.handle_event(std::move(*event));
            }
        }
        EXPECT_EQ(seen.replies, 1);
        const bool on_worker = seen.dispatched_on != std::this_thread::get_id();
        EXPECT_EQ(on_worker, row.kind.runs_on == RunsOn::worker);
        switch (row.kind.raw_input) {
            case RawInput::unchanged:
                // An empty list also rules out a redundant request that would leave the state as
                // it was.
                EXPECT_TRUE(seen.raw.empty());
                EXPECT_TRUE(bridge.raw_input_on());
                break;
            case RawInput::stops:
                // Comparing the whole list demands exactly one request, so a repeated "off" fails
                // as well.
                EXPECT_EQ(seen.raw, std::vector<std::string>{"off"});
                EXPECT_FALSE(bridge.raw_input_on());
                break;
            case RawInput::arms:
                // Already on: switched on again for the new pass.
                EXPECT_EQ(seen.raw, std::vector<std::string>{"on"});
                EXPECT_TRUE(bridge.raw_input_on());
                break;
        }
    }
}

}  // namespace
}  // namespace kelvane::app
