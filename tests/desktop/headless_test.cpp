// kelvane-headless as a real process: its exact line protocol.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "desktop/asset_server.hpp"
#include "headless_fixture.hpp"
#include "support/child_process.hpp"

namespace kelvane::desktop {
namespace {

using Json = nlohmann::json;

// Collects 6 bits per character and emits a byte once 8 are there. For "SGk=", S and G give 12
// bits, of which the top 8 are 72 ("H"); k brings the remaining 4 up to 10, giving 105 ("i"), and
// the 2 left over are dropped at the padding. Only alphabet characters may come before the
// padding, since find() has no index for others.
std::string decode_base64(const std::string& text) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (const char c : text) {
        if (c == '=') {
            break;
        }
        value = value << 6 | static_cast<unsigned>(alphabet.find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // Bytes already emitted stay in the upper bits of value; the mask cuts them off, and
            // the unsigned shift may push them out.
            out += static_cast<char>(value >> bits & 0xFF);
        }
    }
    return out;
}

TEST_F(HeadlessTest, AnswersAssetRequestsWithTheServersResponse) {
    start();
    for (const std::string path : {"/", "/app.js?x=1", "/font-ru.woff2", "/icons.svg"}) {
        SCOPED_TRACE(path);
        host->write_line(Json{{"asset", path}}.dump());
        const Json line = next();
        EXPECT_EQ(line.size(), 4u);
        // The path is echoed as sent, query included, though the lookup works on request_path's
        // result.
        EXPECT_EQ(line["asset"], path);
        EXPECT_EQ(line["status"], 200);
        // The expected response comes from the same server function called within the test, so the
        // comparison covers how the host carries it: status, header order and the encoded body.
        const AssetResponse expected = serve_asset(request_path(path));
        ASSERT_EQ(line["headers"].size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(line["headers"][i],
                      Json::array({expected.headers[i].name, expected.headers[i].value}));
        }
        EXPECT_EQ(decode_base64(line["body"]),
                  std::string(expected.body.begin(), expected.body.end()));
    }
    // Paths match exactly: another case or a trailing slash is enough for a 404, which has neither
    // headers nor body.
    for (const std::string path : {"/App.js", "/app.js/", "/favicon.ico"}) {
        host->write_line(Json{{"asset", path}}.dump());
        EXPECT_EQ(
            next(),
            (Json{{"asset", path}, {"status", 404}, {"headers", Json::array()}, {"body", ""}}));
    }
}

TEST_F(HeadlessTest, SkipsMalformedLinesAndEndsWithTheExitLine) {
    start();
    // Each line breaks one rule, among them a "raw" without "foreground", one with a number as its
    // id, and one whose x of 2147483648 is one past the largest 32-bit signed value.
    for (
        const std::string bad :
        {"not json", "[]", R"({"post": 5})", R"({"close": false})", R"({"fly": true})",
         R"({"raw": {"handle": 1, "id": null, "x": 1, "y": 1, "extra": 0, "absolute": false}})",
         R"({"raw": {"handle": 1, "id": 3, "x": 1, "y": 1, "extra": 0, "absolute": false, "foreground": true}})",
         R"({"raw": {"handle": 1, "id": null, "x": 2147483648, "y": 1, "extra": 0, "absolute": false, "foreground": true}})"}) {
        host->write_line(bad);
    }
    // A line is all of its bytes: what follows a NUL makes it malformed.
    host->write_line(std::string("{\"close\": true}\0 garbage", 24));
    host->write_line(R"({"asset": "/style.css"})");
    // This being the first output line shows that the bad lines produced none and that neither
    // "close" among them ended the host.
    EXPECT_EQ(next()["status"], 200);
    host->close_input();  // the end of input is a close request
    EXPECT_EQ(next(), (Json{{"exit", 0}}));
    // Waiting for the end comes before reading standard error, so that the file is complete.
    EXPECT_EQ(host->wait(), 0);
    const std::string errors = test::file_text(stderr_file());
    std::size_t reported = 0;
    for (std::size_t at = 0;
         (at = errors.find("skipped a malformed line", at)) != std::string::npos; ++at) {
        ++reported;
    }
    // The eight lines of the list and the one with the NUL.
    EXPECT_EQ(reported, 9u) << errors;
}

TEST_F(HeadlessTest, AnswersValidCallsOnlyAndClosesOnRequest) {
    start();
    // Ids that are negative or fractional get no answer at all, so the first line read below must
    // belong to the third call. Its id is the largest 32-bit unsigned value and is accepted;
    // "Init" differs from "init" in case and is refused as unknown.
    host->write_line(Json{{"post", R"({"id":-1,"op":"init"})"}}.dump());
    host->write_line(Json{{"post", R"({"id":1.5,"op":"init"})"}}.dump());
    host->write_line(Json{{"post", R"({"id":4294967295,"op":"Init"})"}}.dump());
    EXPECT_EQ(next(), (Json{{"script",
                             "window.kelvaneReply?.({\"error\":\"Неизвестная команда "
                             "приложения.\",\"id\":4294967295,\"ok\":false})"}}));
    host->write_line(R"({"close": true})");
    EXPECT_EQ(next(), (Json{{"exit", 0}}));
    EXPECT_EQ(host->wait(), 0);
}

}  // namespace
}  // namespace kelvane::desktop
