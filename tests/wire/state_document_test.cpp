/*
 * Checks the JSON documents sent to the page: the full state, the reply envelope and a few small
 * records. State tests build a driver image in memory, pass it with a status and an undo flag
 * through write_state_document, and compare the result with text assembled from the constants
 * below. Those constants are nested, from axis to edit to presets, so a change in the axis format
 * shows up in nearly every state comparison. The reply tests need no image and call the encoders
 * directly.
 */
#include "wire/state_document.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/bytes.hpp"
#include "engine/profile_record.hpp"
#include "support/image_builder.hpp"
#include "wire/reply.hpp"

namespace kelvane::wire {
namespace {

using json::JsonText;
using json::JsonWriter;
using json::parse_json;
using model::Axis;
using model::Edit;
using model::Mode;
using model::Preset;

namespace ax = layout::axis;
namespace prof = layout::profile;
using test::build_image;

// The state document as the page gets it.
Result<std::string> state_text(const std::optional<driver::ConfigImage>& live,
                               const std::optional<DriverStatus>& status, bool undo) {
    JsonWriter out;
    // On failure only the error is returned, and the text written so far is dropped together with
    // the writer.
    if (auto written = write_state_document(out, live, status, undo); !written) {
        return failure(written.error());
    }
    return std::move(out.take().text);
}

// Written out by hand: the page reads these bytes.
const std::string default_axis =
    R"({"acceleration":0.005,"cap_in":15,"cap_mode":2,"cap_out":1.5,"decay":0.1,"exponent":2,)"
    R"("gain":true,"gamma":1,"limit":1.5,"mode":6,"motivity":1.5,"offset":0,"output_offset":0,)"
    R"("points":[],"power":0.05,"scale":1,"smooth":0.5,"sync":5})";
// Differs from the default axis in decay, limit, mode and offset.
const std::string natural_axis =
    R"({"acceleration":0.005,"cap_in":15,"cap_mode":2,"cap_out":1.5,"decay":0.11,"exponent":2,)"
    R"("gain":true,"gamma":1,"limit":2,"mode":2,"motivity":1.5,"offset":2,"output_offset":0,)"
    R"("points":[],"power":0.05,"scale":1,"smooth":0.5,"sync":5})";
// Differs from the default axis in acceleration, cap_out, gain and mode.
const std::string linear_axis =
    R"({"acceleration":0.025,"cap_in":15,"cap_mode":2,"cap_out":1.8,"decay":0.1,"exponent":2,)"
    R"("gain":false,"gamma":1,"limit":1.5,"mode":0,"motivity":1.5,"offset":0,"output_offset":0,)"
    R"("points":[],"power":0.05,"scale":1,"smooth":0.5,"sync":5})";

// Gives y the default axis, so the texts built with this differ in x alone.
std::string edit_with_x(const std::string& x) {
    return R"({"ratio":1,"rotation":0,"sensitivity":1,"snap":0,"whole":true,"x":)" + x +
           R"(,"y":)" + default_axis + "}";
}

// The full-document comparisons expect this same list with and without a driver image, so it does
// not depend on what the image holds.
const std::string presets = R"([{"edit":)" + edit_with_x(natural_axis) +
                            R"(,"name":"Естественный"},{"edit":)" + edit_with_x(linear_axis) +
                            R"(,"name":"Линейный"},{"edit":)" + edit_with_x(default_axis) +
                            R"(,"name":"Без ускорения"}])";

// The entry expected at the head of the device list. It has no device record behind it, hence the
// index -1 and the empty id and name.
const std::string default_entry =
    R"({"config":{"disabled":false,"dpi":0,"lock_time":false,"original":false,"polling":0},)"
    R"("id":"","index":-1,"name":"","profile":0})";

// With no image the page still gets something to show: one default profile, the default device
// entry and the presets, with active set to false.
TEST(StateDocumentTest, WithoutDriverByteForByte) {
    const DriverStatus missing{
        StatusKind::missing,
        "Установите драйвер из папки Driver-x64, перезагрузите Windows и обновите "
        "подключение."};
    const auto state = state_text(std::nullopt, missing, false);
    ASSERT_TRUE(state) << state.error();
    EXPECT_EQ(*state,
              R"({"active":false,"devices":[)" + default_entry + R"(],"presets":)" + presets +
                  R"(,"profiles":[{"edit":)" + edit_with_x(default_axis) +
                  R"(,"name":"default"}],"status":{"detail":"Установите драйвер из папки )"
                  R"(Driver-x64, перезагрузите Windows и обновите подключение.","kind":"missing"},)"
                  R"("undo":false})");

    // An absent status is written as null, which differs from the status "missing" above.
    const auto before_init = state_text(std::nullopt, std::nullopt, false);
    ASSERT_TRUE(before_init);
    EXPECT_NE(before_init->find(R"("status":null,"undo":false})"), std::string::npos);
}

// Builds an image whose fields mostly differ from the defaults, so that a value read from the
// wrong offset would show up in the byte comparison.
driver::ConfigImage two_profiles_two_devices() {
    // Writes straight into the profile's bytes by offset, which also allows contents that an edit
    // would not produce, such as a leftover data size.
    const auto games = [](bytes::Bytes games) {
        const auto x = games.subspan(prof::x, ax::size);
        bytes::store<std::int32_t>(x, ax::mode, 5);
        x[ax::gain] = 0;
        bytes::store<std::int32_t>(x, ax::cap_mode, 0);
        // The size counts floats, not points: four floats make the two points (0.5, 1.25) and (10,
        // 2.1). Each float takes 4 bytes, hence the offsets 4, 8 and 12 below.
        bytes::store<std::int32_t>(x, ax::data_size, 4);
        bytes::store<float>(x, ax::data, 0.5F);
        bytes::store<float>(x, ax::data + 4, 1.25F);
        bytes::store<float>(x, ax::data + 8, 10.0F);
        bytes::store<float>(x, ax::data + 12, 2.1F);
        bytes::store<double>(x, ax::smooth, 0.75);
        const auto y = games.subspan(prof::y, ax::size);
        bytes::store<std::int32_t>(y, ax::mode, 0);
        bytes::store<std::int32_t>(y, ax::data_size, 7);  // ignored outside lookup mode
        bytes::store<double>(y, ax::exponent, 3);
        // Shown to the page as sensitivity 1.6, that is 1600 divided by 1000.
        bytes::store<double>(games, prof::output_dpi, 1600);
        bytes::store<double>(games, prof::yx_ratio, 0.5);
        bytes::store<double>(games, prof::rotation, -2.5);
        bytes::store<double>(games, prof::snap, 5);
        // Flags are single bytes, so this one is set directly, without a typed store.
        games[prof::whole] = 0;
    };

    // 254 letters and a surrogate pair make 256 units, so the reader has to stop at the end of the
    // field and cannot rely on a terminator.
    std::u16string full_name(254, u'M');
    full_name += u"\U0001F600";  // two units: the field is full, with no zero unit
    // 0xD800 is half of a surrogate pair with no partner. It has no UTF-8 form, and the expected
    // name has the replacement character in its place.
    const char16_t broken[] = {u'М', u'ы', u'ш', u'ь', 0xD800, u'2'};
    // The first profile is left at its defaults. The config values stand in field order, so the
    // first device is the one with original set and the second has disabled and lock_time set.
    return build_image({.profiles = {{}, {.name = u"Игры", .edit = games}},
                        .devices = {{.name = full_name,
                                     .id = u"HID\\VID_046D&PID_C08B",
                                     .config = {false, true, false, 1600, 1000}},
                                    {.name = std::u16string(broken, 6),
                                     .id = u"",
                                     .config = {true, false, true, 400, 500}}}});
}

TEST(StateDocumentTest, DriverImageByteForByte) {
    const auto state =
        state_text(two_profiles_two_devices(),
                   DriverStatus{StatusKind::ready, "Glissor 1.7.0 подключён."}, true);
    ASSERT_TRUE(state) << state.error();
    // The y axis has an empty points list although its data size is 7, since its mode is 0. In x,
    // the single 2.1F appears with the digits of its widened value, 2.0999999046325684.
    const std::string games =
        R"({"edit":{"ratio":0.5,"rotation":-2.5,"sensitivity":1.6,"snap":5,"whole":false,"x":)"
        R"({"acceleration":0.005,"cap_in":15,"cap_mode":0,"cap_out":1.5,"decay":0.1,"exponent":2,)"
        R"("gain":false,"gamma":1,"limit":1.5,"mode":5,"motivity":1.5,"offset":0,)"
        R"("output_offset":0,"points":[[0.5,1.25],[10,2.0999999046325684]],"power":0.05,)"
        R"("scale":1,"smooth":0.75,"sync":5},"y":)"
        R"({"acceleration":0.005,"cap_in":15,"cap_mode":2,"cap_out":1.5,"decay":0.1,"exponent":3,)"
        R"("gain":true,"gamma":1,"limit":1.5,"mode":0,"motivity":1.5,"offset":0,)"
        R"("output_offset":0,"points":[],"power":0.05,"scale":1,"smooth":0.5,"sync":5}},)"
        R"("name":"Игры"})";
    // Devices from the image are numbered from 0 in image order, after the default entry with -1.
    const std::string devices =
        "[" + default_entry +
        R"(,{"config":{"disabled":false,"dpi":1600,"lock_time":false,"original":true,)"
        R"("polling":1000},"id":"HID\\VID_046D&PID_C08B","index":0,"name":")" +
        std::string(254, 'M') +
        R"(😀","profile":0},{"config":{"disabled":true,"dpi":400,"lock_time":true,"original":false,)"
        R"("polling":500},"id":"","index":1,"name":"Мышь�2","profile":0}])";
    // Unlike the document without a driver, active is true and the profiles come from the image.
    EXPECT_EQ(*state, R"({"active":true,"devices":)" + devices + R"(,"presets":)" + presets +
                          R"(,"profiles":[{"edit":)" + edit_with_x(default_axis) +
                          R"(,"name":"default"},)" + games +
                          R"(],"status":{"detail":"Glissor 1.7.0 подключён.","kind":"ready"},)"
                          R"("undo":true})");
}

// A connected driver with devices but no profiles is still reported as inactive. The default
// profile takes the place of the empty list, so the page has one to show.
TEST(StateDocumentTest, DriverWithoutProfilesShowsTheDefaultOneInactive) {
    const auto state =
        state_text(build_image({.devices = {{.name = u"A", .id = u"1"}}}),
                   DriverStatus{StatusKind::ready, "Glissor 1.7.0 подключён."}, false);
    ASSERT_TRUE(state);
    const auto document = nlohmann::json::parse(*state);
    EXPECT_FALSE(document["active"]);
    ASSERT_EQ(document["profiles"].size(), 1U);
    // Both sides are parsed first, so this compares content and not bytes.
    EXPECT_EQ(document["profiles"][0],
              nlohmann::json::parse(encode(Preset{"default", Edit{}}).text));
    // The device in the image plus the default entry.
    EXPECT_EQ(document["devices"].size(), 2U);
}

// Mode 7 is not a known curve. One bad axis in the second profile makes the whole call fail, so
// the page does not get a list with that profile silently left out.
TEST(StateDocumentTest, UnreadableCurveFailsTheWholeDocument) {
    const auto broken = [](bytes::Bytes profile) {
        bytes::store<std::int32_t>(profile.subspan(prof::y, ax::size), ax::mode, 7);
    };
    const auto state =
        state_text(build_image({.profiles = {{}, {.edit = broken}}}),
                   DriverStatus{StatusKind::ready, "Glissor 1.7.0 подключён."}, false);
    ASSERT_FALSE(state);
    EXPECT_EQ(state.error(), "Неизвестный формат кривой в драйвере.");
}

// A success carries data and a failure carries error, with ok telling them apart. An empty
// JsonText is written as null, because leaving nothing after the key would not be valid JSON.
TEST(ReplyTest, Envelopes) {
    EXPECT_EQ(encode_reply(Reply{4294967295U, JsonText{R"({"a":1})"}}).text,
              R"({"data":{"a":1},"id":4294967295,"ok":true})");
    EXPECT_EQ(encode_reply(Reply{5, JsonText{}}).text, R"({"data":null,"id":5,"ok":true})");
    EXPECT_EQ(encode_reply(Reply{7, failure("Неизвестная команда приложения.")}).text,
              R"({"error":"Неизвестная команда приложения.","id":7,"ok":false})");
}

// Written in place around a moved document, the envelope has the same bytes.
TEST(ReplyTest, MovedDataGetsTheSameEnvelope) {
    // clang-format off
    const std::vector<Result<JsonText>> results = {
        JsonText{R"({"a":[1,"\u2028"]})"},
        JsonText{},
        JsonText{"0"},
        failure("Драйвер не подключён."),
    };
    // clang-format on
    for (const std::uint32_t id : {0U, 7U, 4294967295U}) {
        // The ids have one and ten digits and the documents range from empty to several bytes, so
        // the text placed around the document varies in length.
        for (const Result<JsonText>& result : results) {
            // Moves from a copy, so the original still holds its data for the expected reply.
            Result<JsonText> moved = result;
            EXPECT_EQ(encode_reply(id, std::move(moved)).text, encode_reply(id, result).text);
        }
    }
}

// Absent numbers are written as null and their keys stay in place, so the page can count on the
// members being there. An absent source is null as a whole, while an empty preset list is still a
// list.
TEST(ReplyTest, SmallDocuments) {
    EXPECT_EQ(encode(CalSeries{{1.5, -2}, std::nullopt, std::nullopt}).text,
              R"({"angles":[1.5,-2],"correction":null,"spread":null})");
    EXPECT_EQ(encode(CalSeries{{1, 2, 3, 4, 5}, -0.25, 0.5}).text,
              R"({"angles":[1,2,3,4,5],"correction":-0.25,"spread":0.5})");
    EXPECT_EQ(encode_source(std::nullopt).text, "null");
    EXPECT_EQ(encode_source(CalSource{true, false, true}).text,
              R"({"enabled":true,"needed":false,"shared":true})");
    EXPECT_EQ(encode_presets({}).text, "[]");
}

}  // namespace
}  // namespace kelvane::wire
