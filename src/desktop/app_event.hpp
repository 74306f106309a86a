#pragma once

// The events the event loop carries besides the window system's own.

#include <cstdint>
#include <variant>

#include "engine/result.hpp"
#include "json/json_writer.hpp"
#include "wire/records.hpp"

namespace kelvane::desktop {

// A decoded page message.
struct CallEvent {
    wire::Call call;
};

// A worker's finished operation.
struct DoneEvent {
    std::uint32_t id = 0;
    Result<json::JsonText> result;
};

using AppEvent = std::variant<CallEvent, DoneEvent>;

}  // namespace kelvane::desktop
