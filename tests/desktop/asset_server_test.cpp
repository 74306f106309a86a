/*
 * Feeds request paths to serve_asset() and checks the status, headers and body that come back. A
 * known path must answer 200 with three headers in a fixed order and the bytes of the file on
 * disk; an unknown one must answer 404 with nothing attached. Paths are matched exactly, so a
 * target with a query or a fragment goes through request_path() first.
 */
#include "desktop/asset_server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace kelvane::desktop {
namespace {

using namespace std::string_view_literals;

// Compared as one string, so a change of order or spacing fails the header test, even where two
// literals join.
constexpr std::string_view policy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' "
    "data:; connect-src 'none'; object-src 'none'; frame-src 'none'; base-uri 'none'";

bool same_bytes(std::span<const unsigned char> a, std::span<const unsigned char> b) {
    return std::ranges::equal(a, b);
}

TEST(AssetServer, RootAndIndexAreTheSameDocument) {
    const AssetResponse root = serve_asset("/");
    const AssetResponse index = serve_asset("/index.html");
    ASSERT_EQ(root.status, 200);
    ASSERT_EQ(index.status, 200);
    EXPECT_TRUE(same_bytes(root.body, index.body));
    EXPECT_EQ(root.body.data(), index.body.data()) << "one constant block, not a copy";
    EXPECT_EQ(index.headers[0].value, "text/html; charset=utf-8");
}

struct Row {
    std::string_view path;
    std::string_view type;
};

TEST(AssetServer, EveryKnownPathCarriesExactlyTheThreeHeaders) {
    const Row rows[] = {
        {"/", "text/html; charset=utf-8"},
        {"/index.html", "text/html; charset=utf-8"},
        {"/app.js", "text/javascript; charset=utf-8"},
        {"/style.css", "text/css; charset=utf-8"},
        {"/icons.svg", "image/svg+xml"},
        {"/font-ru.woff2", "font/woff2"},
        {"/font-latin.woff2", "font/woff2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.path));
        const AssetResponse response = serve_asset(row.path);
        EXPECT_EQ(response.status, 200);
        // Stops here on a wrong count, since the lines below index headers 0 to 2.
        ASSERT_EQ(response.headers.size(), 3u);
        EXPECT_EQ(response.headers[0].name, "Content-Type");
        EXPECT_EQ(response.headers[0].value, row.type);
        EXPECT_EQ(response.headers[1].name, "X-Content-Type-Options");
        EXPECT_EQ(response.headers[1].value, "nosniff");
        EXPECT_EQ(response.headers[2].name, "Content-Security-Policy");
        EXPECT_EQ(response.headers[2].value, policy);
    }
    EXPECT_EQ(policy.size(), 167u);
}

TEST(AssetServer, BodiesAreTheShippedFilesByteForByte) {
    // The script and the style sheet are joined from their sources at build time.
    const std::string shipped_dir = KELVANE_WEB_DIR;
    const std::string joined_dir = KELVANE_JOINED_WEB_DIR;
    // The third member is a reference, so both folder strings must outlive the table.
    const std::tuple<std::string_view, std::string_view, const std::string&> files[] = {
        {"/index.html", "index.html", shipped_dir},
        {"/app.js", "app.js", joined_dir},
        {"/style.css", "style.css", joined_dir},
        {"/icons.svg", "icons.svg", shipped_dir},
        {"/font-ru.woff2", "font-ru.woff2", shipped_dir},
        {"/font-latin.woff2", "font-latin.woff2", shipped_dir},
    };
    for (const auto& [path, file, dir] : files) {
        SCOPED_TRACE(std::string(file));
        // Binary mode keeps line ends as stored; text mode on Windows would turn CR LF into LF and
        // break the comparison.
        std::ifstream in(dir + "/" + std::string(file), std::ios::binary);
        // A file that did not open would read as empty and look like a wrong body.
        ASSERT_TRUE(in);
        const std::vector<unsigned char> shipped{std::istreambuf_iterator<char>(in),
                                                 std::istreambuf_iterator<char>()};
        EXPECT_TRUE(same_bytes(serve_asset(path).body, shipped));
    }
}

TEST(AssetServer, ScriptWithQueryIsServedAsTheScript) {
    const AssetResponse plain = serve_asset("/app.js");
    for (const std::string_view target : {"/app.js?x=1", "/app.js#top", "/app.js?x=1#y"}) {
        SCOPED_TRACE(std::string(target));
        // request_path() cuts each target down to `/app.js`. Without that step the query would
        // stay in the path, and the next test shows `/style.css?` answered with 404.
        const AssetResponse response = serve_asset(request_path(target));
        ASSERT_EQ(response.status, 200);
        EXPECT_EQ(response.headers[0].value, "text/javascript; charset=utf-8");
        EXPECT_TRUE(same_bytes(response.body, plain.body));
    }
}

TEST(AssetServer, OtherPathsAreNotFoundWithNothingAttached) {
    // The list type is spelled out because the elements are char pointers and a string_view, from
    // which no common type is deduced. The sv literal keeps the zero byte in its length, 15
    // characters instead of 14; a char pointer would end before it and name the real font.
    for (const std::string_view path : std::initializer_list<std::string_view>{
             "/App.js", "/app.js/", "/favicon.ico", "", "app.js", "/index.htm", "//",
             "/font-ru.woff2\0"sv, "/style.css?"}) {
        SCOPED_TRACE(std::string(path));
        const AssetResponse response = serve_asset(path);
        EXPECT_EQ(response.status, 404);
        EXPECT_TRUE(response.headers.empty());
        EXPECT_TRUE(response.body.empty());
    }
}

}  // namespace
}  // namespace kelvane::desktop
