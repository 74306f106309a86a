#pragma once

// The headless host's line protocol: one JSON object per line, UTF-8, in
// both directions.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "desktop/app_core.hpp"
#include "desktop/asset_server.hpp"
#include "engine/result.hpp"

namespace kelvane::headless {

// {"post": TEXT}: the page posted TEXT through `window.ipc.postMessage`.
struct Post {
    std::string text;
};

// {"raw": {...}}: a raw mouse input message reaches the main window. `id` is
// what identifying the mouse gives; none when identification fails.
struct Raw {
    desktop::RawMouseMessage message;
    std::optional<std::string> id;
};

struct FocusLost {};
struct Close {};  // also the end of input

// {"asset": PATH}: a request of the private scheme; PATH may carry a query.
struct Asset {
    std::string target;
};

using InputLine = std::variant<Post, Raw, FocusLost, Close, Asset>;

// One input line, or the reason it is malformed.
[[nodiscard]] Result<InputLine> parse_line(std::string_view line);

[[nodiscard]] std::string script_line(std::string_view script);
// Writes script_line(script) and a line end to `out` piece by piece, never
// holding the whole escaped line: a state document's reply runs to tens of
// megabytes.
void write_script_line(std::FILE* out, std::string_view script);
[[nodiscard]] std::string raw_input_line(bool on);
[[nodiscard]] std::string asset_line(std::string_view target, const desktop::AssetResponse& asset);
[[nodiscard]] std::string exit_line(int code);

[[nodiscard]] std::string base64(std::span<const unsigned char> bytes);

}  // namespace kelvane::headless
