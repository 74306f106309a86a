/*
 * Binds one application state and one table of mice to the interface the desktop side calls. Calls
 * go straight through to the operation table or the calibration functions, and no lock is taken on
 * the way.
 */
#include "app/core.hpp"

#include "app/app_state.hpp"
#include "app/dispatch.hpp"

namespace kelvane::app {
namespace {

class Core final : public desktop::AppCore {
  public:
    // Reads only the constant table, not state_. An unknown name gives nullopt.
    std::optional<desktop::OperationKind> operation(std::string_view op) const override {
        if (const Operation* row = find_operation(op)) {
            return row->kind;
        }
        return std::nullopt;
    }

    Result<json::JsonText> dispatch(const wire::Call& call) override {
        // The app:: is needed: inside the class, the member of the same name hides the free
        // function.
        return app::dispatch(state_, call.op, call.args);
    }

    void abort_pass() override { app::abort_pass(state_); }

    void take_raw_input(const desktop::RawMouseMessage& message,
                        const desktop::IdentifyMouse& identify) override {
        app::take_raw_input(state_, message, identify, raw_devices_);
    }

    void clear_raw_devices() override { raw_devices_.clear(); }

  private:
    AppState state_;
    calibration::RawDevices raw_devices_;  // main thread only
};

}  // namespace

std::unique_ptr<desktop::AppCore> make_core() {
    return std::make_unique<Core>();
}

}  // namespace kelvane::app
