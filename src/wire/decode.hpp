#pragma once

// Decoding page messages and the argument records they carry. A record is a
// JSON object; members it does not know are ignored, a known member given
// twice or missing (without a default) makes it undecodable, and each value
// must be of its member's kind. Range and consistency checks come later.

#include <cstddef>
#include <string_view>

#include "engine/result.hpp"
#include "json/json.hpp"
#include "wire/records.hpp"
#include "wire/texts.hpp"

namespace kelvane::wire {

// Longer page messages are dropped unread.
inline constexpr std::size_t max_call_bytes = 1'048'575;

// Decodes one page message. On failure the text says why; the message is
// then dropped without a reply.
[[nodiscard]] Result<Call> decode_call(std::string_view text);

// Decodes a record from a JSON value; on failure the text describes the
// fault. Available for Call, EditorArgs, Preset, SaveArgs, RenameArgs,
// DeleteArgs, RestoreArgs, PreviewArgs, DeviceArgs, Start, RawModeArgs, Edit, Axis and
// Device.
template <class Record>
[[nodiscard]] Result<Record> decode_record(const json::Json& value);

// decode_record for an operation's arguments: every failure becomes
// texts::bad_args.
template <class Record>
[[nodiscard]] Result<Record> decode_args(const json::Json& args);

}  // namespace kelvane::wire
