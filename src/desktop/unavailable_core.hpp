#pragma once

// A core without operations: every call is an unknown operation. It lets the
// shell run (page, assets, replies) where no application core is linked.

#include "desktop/app_core.hpp"

namespace kelvane::desktop {

class UnavailableCore final : public AppCore {
  public:
    Result<wire::JsonText> dispatch(const wire::Call&) override {
        return failure("Неизвестная команда приложения.");
    }
    void abort_pass() override {}
    void take_raw_input(const RawMouseMessage&, const IdentifyMouse&) override {}
    void clear_raw_devices() override {}
};

}  // namespace kelvane::desktop
