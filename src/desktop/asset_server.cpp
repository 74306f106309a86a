/*
 * Answers page requests from a fixed table that pairs each exact path with ready-made headers and
 * embedded bytes. Since request_path cuts off the query and fragment and serve_asset does not, a
 * raw target has to pass through the former first.
 */
#include "desktop/asset_server.hpp"

#include <array>

#include "web_assets.inc"

namespace kelvane::desktop {
namespace {

constexpr std::string_view policy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' "
    "data:; connect-src 'none'; object-src 'none'; frame-src 'none'; base-uri 'none'";
// Pins the length of the joined policy, so an edit, even a lost space between the two literals,
// stops the build until the number is updated.
static_assert(policy.size() == 167);

// The three headers of every answer, in the order they are sent.
constexpr std::array<Header, 3> headers_for(std::string_view type) {
    return {Header{"Content-Type", type}, Header{"X-Content-Type-Options", "nosniff"},
            Header{"Content-Security-Policy", policy}};
}

// These arrays need static storage because the table and the responses hold only spans into them.
constexpr auto html_headers = headers_for("text/html; charset=utf-8");
constexpr auto script_headers = headers_for("text/javascript; charset=utf-8");
constexpr auto style_headers = headers_for("text/css; charset=utf-8");
constexpr auto sprite_headers = headers_for("image/svg+xml");
constexpr auto font_headers = headers_for("font/woff2");

struct Asset {
    std::string_view path;
    std::span<const Header> headers;
    std::span<const unsigned char> body;
};

// The page is listed under two paths with the same body; the array size must follow when a row is
// added.
const std::array<Asset, 7> asset_table{{
    {"/", html_headers, assets::index_html},
    {"/index.html", html_headers, assets::index_html},
    {"/app.js", script_headers, assets::app_js},
    {"/style.css", style_headers, assets::style_css},
    {"/icons.svg", sprite_headers, assets::icons_svg},
    {"/font-ru.woff2", font_headers, assets::font_ru_woff2},
    {"/font-latin.woff2", font_headers, assets::font_latin_woff2},
}};

}  // namespace

AssetResponse serve_asset(std::string_view path) {
    for (const Asset& asset : asset_table) {
        // string_view equality compares the lengths before the bytes.
        if (asset.path == path) {
            return {200, asset.headers, asset.body};
        }
    }
    // The default response carries status 404 with no headers and no body.
    return {};
}

std::string_view request_path(std::string_view target) {
    // For "/app.js?x=1#top" the first match is at 7, leaving "/app.js"; with no match, npos makes
    // substr keep the whole target.
    return target.substr(0, target.find_first_of("?#"));
}

}  // namespace kelvane::desktop
