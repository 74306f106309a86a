#pragma once

// The page's files, served from the program's own constant data to the web
// view's private scheme (and to the headless host's asset requests).

#include <cstdint>
#include <span>
#include <string_view>

namespace kelvane::desktop {

struct Header {
    std::string_view name;
    std::string_view value;
};

// Views into constant data: nothing is copied or built per request.
struct AssetResponse {
    int status = 404;
    std::span<const Header> headers;
    std::span<const unsigned char> body;
};

// `path` is the path component of the request address, without query or
// fragment; matched exactly, letter case included.
[[nodiscard]] AssetResponse serve_asset(std::string_view path);

// The path component of a request target such as "/app.js?x=1#top".
[[nodiscard]] std::string_view request_path(std::string_view target);

}  // namespace kelvane::desktop
