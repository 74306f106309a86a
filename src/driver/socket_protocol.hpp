#pragma once

// Framing between the POSIX port and the stand-in driver on its Unix socket.
//
// On connecting, the server sends a 4-byte hello: "okay" when the client now
// holds the device, "busy" when another client does (the connection is then
// closed). Each control request is a 12-byte header (code, input size,
// output buffer size, all u32 little-endian) followed by the input bytes. The
// reply is an 8-byte header (error, an errno value or 0, as i32; the reported
// byte count as u32) followed by that many bytes of output data.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/bytes.hpp"
#include "engine/profile_record.hpp"

namespace kelvane::driver::link {

inline constexpr std::size_t hello_size = 4;
inline constexpr std::string_view hello_ready = "okay";
inline constexpr std::string_view hello_busy = "busy";

// Nothing larger than an image is ever sent to the driver.
inline constexpr std::uint32_t max_input_size = layout::image_limit;

struct RequestHeader {
    std::uint32_t code = 0;
    std::uint32_t input_size = 0;
    std::uint32_t output_size = 0;
};
inline constexpr std::size_t request_header_size = 12;

struct ReplyHeader {
    std::int32_t error = 0;
    std::uint32_t count = 0;
};
inline constexpr std::size_t reply_header_size = 8;

[[nodiscard]] inline std::array<std::uint8_t, request_header_size> encode(
    const RequestHeader& header) {
    std::array<std::uint8_t, request_header_size> out{};
    bytes::store<std::uint32_t>(out, 0, header.code);
    bytes::store<std::uint32_t>(out, 4, header.input_size);
    bytes::store<std::uint32_t>(out, 8, header.output_size);
    return out;
}

[[nodiscard]] inline RequestHeader decode_request(bytes::ConstBytes in) {
    return {bytes::load<std::uint32_t>(in, 0), bytes::load<std::uint32_t>(in, 4),
            bytes::load<std::uint32_t>(in, 8)};
}

[[nodiscard]] inline std::array<std::uint8_t, reply_header_size> encode(const ReplyHeader& header) {
    std::array<std::uint8_t, reply_header_size> out{};
    bytes::store<std::int32_t>(out, 0, header.error);
    bytes::store<std::uint32_t>(out, 4, header.count);
    return out;
}

[[nodiscard]] inline ReplyHeader decode_reply(bytes::ConstBytes in) {
    return {bytes::load<std::int32_t>(in, 0), bytes::load<std::uint32_t>(in, 4)};
}

}  // namespace kelvane::driver::link
