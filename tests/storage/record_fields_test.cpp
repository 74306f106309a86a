// Every setting of an edit travels under one name to one place: the page's
// JSON, the driver's record and the profile file must agree on each of them.
// Each case gives one setting a value no other setting has, so a name or an
// offset that points at the wrong setting shows.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/profile_record.hpp"
#include "json/json.hpp"
#include "model/conversion.hpp"
#include "model/edit_checks.hpp"
#include "storage/preset_file.hpp"
#include "wire/decode.hpp"
#include "wire/encode.hpp"

namespace kelvane::storage {
namespace {

namespace ax = layout::axis;
namespace prof = layout::profile;

struct Setting {
    std::string_view name;
    std::size_t offset;  // in the profile record
    double value;        // as the page writes it
    double stored;       // as the record holds it
};

// clang-format off
const std::vector<Setting> settings = {
    {"offset",        prof::x + ax::offset,        0.25,  0.25},
    {"output_offset", prof::x + ax::output_offset, 0.375, 0.375},
    {"acceleration",  prof::x + ax::acceleration,  0.0625, 0.0625},
    {"decay",         prof::x + ax::decay,         0.125, 0.125},
    {"gamma",         prof::x + ax::gamma,         1.75,  1.75},
    {"motivity",      prof::x + ax::motivity,      2.25,  2.25},
    {"exponent",      prof::x + ax::exponent,      3.5,   3.5},
    {"scale",         prof::x + ax::scale,         1.125, 1.125},
    {"power",         prof::x + ax::power,         0.875, 0.875},
    {"limit",         prof::x + ax::limit,         2.75,  2.75},
    {"sync",          prof::x + ax::sync,          6.5,   6.5},
    {"smooth",        prof::x + ax::smooth,        0.625, 0.625},
    {"cap_in",        prof::x + ax::cap_in,        17.5,  17.5},
    {"cap_out",       prof::x + ax::cap_out,       3.25,  3.25},
    {"sensitivity",   prof::output_dpi,            1.6,   1600},
    {"ratio",         prof::yx_ratio,              0.8125, 0.8125},
    {"rotation",      prof::rotation,              -4.5,  -4.5},
    {"snap",          prof::snap,                  12.5,  12.5},
};
// clang-format on

// "name": as the compact form writes it. Built by appending: g++ 12 misreads
// `"literal" + string` in optimised builds as an overlapping copy.
std::string key_of(std::string_view name) {
    std::string key(1, '"');
    key.append(name);
    key.append("\":");
    return key;
}

// The member's value text in a compact object text, from the first match on.
std::string member_value(std::string_view text, std::string_view name, std::size_t from = 0) {
    const std::string key = key_of(name);
    const std::size_t at = text.find(key, from);
    if (at == std::string_view::npos) {
        return "(missing)";
    }
    const std::size_t start = at + key.size();
    return std::string(text.substr(start, text.find_first_of(",}", start) - start));
}

// The default edit's JSON with one member of x (or of the edit) replaced.
std::string with_member(std::string_view name, double value) {
    std::string text = wire::encode(model::Edit{}).text;
    const std::size_t x = text.find("\"x\":");
    const std::string key = key_of(name);
    std::size_t at = text.find(key, x);
    if (at == std::string::npos) {
        at = text.find(key);
    }
    const std::size_t start = at + key.size();
    const std::size_t end = text.find_first_of(",}", start);
    json::JsonWriter number;
    number.number(value);
    return text.replace(start, end - start, number.take().text);
}

TEST(RecordFields, EachSettingHasOneNameAndOnePlace) {
    const driver::ConfigImage base = driver::default_image();
    const auto base_record = driver::profile_record(bytes::ConstBytes(base), 0);
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.name);
        const auto json = json::parse_json(with_member(setting.name, setting.value));
        ASSERT_TRUE(json);
        const auto edit = wire::decode_record<model::Edit>(*json);
        ASSERT_TRUE(edit) << edit.error();
        EXPECT_NE(*edit, model::Edit{});

        // Into the record: that setting's bytes change, no other setting's.
        const auto image = model::apply_edit(base, 0, *edit);
        ASSERT_TRUE(image) << image.error();
        const auto record = driver::profile_record(bytes::ConstBytes(*image), 0);
        for (const Setting& other : settings) {
            const double expected = &other == &setting
                                        ? setting.stored
                                        : bytes::load<double>(base_record, other.offset);
            EXPECT_EQ(bytes::load<double>(record, other.offset), expected) << other.name;
        }

        // Back out to the page's form and to the profile file, under the same name.
        const auto preset = model::profile_to_preset(*image, 0);
        ASSERT_TRUE(preset) << preset.error();
        EXPECT_EQ(preset->edit, *edit);
        const std::string page = wire::encode(preset->edit).text;
        const std::size_t from = setting.offset < prof::whole ? page.find("\"x\":") : 0;
        json::JsonWriter number;
        number.number(setting.value);
        EXPECT_EQ(member_value(page, setting.name, from), number.take().text);

        const std::string file = preset_file_text(*preset);
        const auto file_json = json::parse_json(file);
        ASSERT_TRUE(file_json);
        const auto read_back = wire::decode_record<model::Preset>(*file_json);
        ASSERT_TRUE(read_back) << read_back.error();
        EXPECT_EQ(read_back->edit, *edit);
    }
}

// The profile file and the page escape strings alike, byte for byte: every
// control character, the quotation mark and the backslash are escaped; '/',
// DEL, U+2028, U+2029 and other non-ASCII text are written as they are.
TEST(RecordFields, FileNamesEscapeLikeThePage) {
    std::string name;
    for (int c = 1; c < 0x20; ++c) {
        name.push_back(static_cast<char>(c));
    }
    name += "\"\\/\x7f\u2028\u2029Привет€😀";
    const std::string file = preset_file_text(model::Preset{.name = name, .edit = {}});
    json::JsonWriter page;
    page.string(name);
    const std::string escaped = page.take().text;
    EXPECT_EQ(escaped,
              "\"\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r\\u000e"
              "\\u000f\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018\\u0019"
              "\\u001a\\u001b\\u001c\\u001d\\u001e\\u001f\\\"\\\\/\x7f\u2028\u2029Привет€😀\"");
    std::string line = "{\n  \"name\": ";
    line += escaped;
    line += ",\n";
    EXPECT_EQ(file.substr(0, file.find('\n', 2) + 1), line);
}

}  // namespace
}  // namespace kelvane::storage
