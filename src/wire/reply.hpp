#pragma once

// The reply envelope: every accepted call gets exactly one.

#include <cstdint>

#include "engine/result.hpp"
#include "json/json_writer.hpp"

namespace kelvane::wire {

struct Reply {
    std::uint32_t id = 0;
    Result<json::JsonText> result;  // the operation's data, or its failure text
};

// {"data":…,"id":…,"ok":true} or {"error":…,"id":…,"ok":false}; never both.
[[nodiscard]] json::JsonText encode_reply(std::uint32_t id, const Result<json::JsonText>& result);
// The same, written around the data in place: a state document of a large
// configuration is tens of megabytes, and its writer leaves room for this.
[[nodiscard]] json::JsonText encode_reply(std::uint32_t id, Result<json::JsonText>&& result);
[[nodiscard]] json::JsonText encode_reply(const Reply& reply);

}  // namespace kelvane::wire
