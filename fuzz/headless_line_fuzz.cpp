// Fuzzing entry for one input line of the headless host. Parsing must never
// crash, and every line the host writes in answer must be one valid UTF-8
// JSON object that a strict reader takes.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "checks.hpp"
#include "desktop/asset_server.hpp"
#include "desktop/call_bridge.hpp"
#include "line_protocol.hpp"
#include "wire/decode.hpp"

namespace {

using kelvane::fuzz::require;
namespace headless = kelvane::headless;

void require_line(const std::string& line) {
    require(kelvane::fuzz::is_utf8(line));
    require(line.find('\n') == std::string::npos);
    // Strict: ill-formed UTF-8 would throw here.
    const auto value = nlohmann::json::parse(line, nullptr, false);
    require(!value.is_discarded() && value.is_object());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto line = headless::parse_line(text);
    if (!line) {
        require(!line.error().empty());
        return 0;
    }
    // A line is all of its bytes: nothing after a NUL is quietly dropped.
    require(text.find('\0') == std::string_view::npos);
    if (const auto* post = std::get_if<headless::Post>(&*line)) {
        if (const auto call = kelvane::wire::decode_call(post->text)) {
            const kelvane::Result<kelvane::json::JsonText> failed =
                kelvane::failure(post->text.substr(0, 64));
            require_line(headless::script_line(kelvane::desktop::reply_script(call->id, failed)));
        }
        require_line(headless::script_line(post->text));
    } else if (const auto* asset = std::get_if<headless::Asset>(&*line)) {
        const auto response =
            kelvane::desktop::serve_asset(kelvane::desktop::request_path(asset->target));
        require_line(headless::asset_line(asset->target, response));
    } else if (const auto* raw = std::get_if<headless::Raw>(&*line)) {
        require(raw->message.raw_input);
        require_line(headless::raw_input_line(raw->message.foreground));
    }
    require_line(headless::exit_line(0));
    return 0;
}
