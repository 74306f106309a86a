/*
 * Pins down the text written for a preset and how that text reaches disk. The text tests build a
 * model::Preset, pass it to preset_file_text and look at the string, either whole or by searching
 * it for fragments; one sends it on through the JSON parser and the record decoder and expects an
 * equal preset. The write test uses the same function as its yardstick: what write_preset_file
 * leaves on disk must equal preset_file_text of the preset that won. Text tests share no state,
 * while the write test takes its folder from a fixture.
 */
#include "storage/preset_file.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "json/json.hpp"
#include "support/temp_folder.hpp"
#include "wire/decode.hpp"

namespace kelvane::storage {
namespace {

TEST(PresetFileText, PrettyFormByteForByte) {
    model::Preset preset{.name = "Work \"q\"", .edit = {}};
    preset.edit.x.mode = model::Mode::lookup;
    // Points are written at float precision, so 0.1f comes out as 0.1; widened to double first, it
    // would print as 0.10000000149011612.
    preset.edit.x.points = {{0, 0}, {0.1f, 2.5f}};
    preset.edit.ratio = 1.5;
    preset.edit.rotation = -2.5;
    preset.edit.whole = false;
    const std::string expected =
        "{\n"
        "  \"name\": \"Work \\\"q\\\"\",\n"
        "  \"edit\": {\n"
        "    \"x\": {\n"
        "      \"mode\": 5,\n"
        "      \"gain\": true,\n"
        "      \"cap_mode\": 2,\n"
        "      \"offset\": 0.0,\n"
        "      \"output_offset\": 0.0,\n"
        "      \"acceleration\": 0.005,\n"
        "      \"decay\": 0.1,\n"
        "      \"gamma\": 1.0,\n"
        "      \"motivity\": 1.5,\n"
        "      \"exponent\": 2.0,\n"
        "      \"scale\": 1.0,\n"
        "      \"power\": 0.05,\n"
        "      \"limit\": 1.5,\n"
        "      \"sync\": 5.0,\n"
        "      \"smooth\": 0.5,\n"
        "      \"cap_in\": 15.0,\n"
        "      \"cap_out\": 1.5,\n"
        "      \"points\": [\n"
        "        [\n"
        "          0.0,\n"
        "          0.0\n"
        "        ],\n"
        "        [\n"
        "          0.1,\n"
        "          2.5\n"
        "        ]\n"
        "      ]\n"
        "    },\n"
        "    \"y\": {\n"
        "      \"mode\": 6,\n"
        "      \"gain\": true,\n"
        "      \"cap_mode\": 2,\n"
        "      \"offset\": 0.0,\n"
        "      \"output_offset\": 0.0,\n"
        "      \"acceleration\": 0.005,\n"
        "      \"decay\": 0.1,\n"
        "      \"gamma\": 1.0,\n"
        "      \"motivity\": 1.5,\n"
        "      \"exponent\": 2.0,\n"
        "      \"scale\": 1.0,\n"
        "      \"power\": 0.05,\n"
        "      \"limit\": 1.5,\n"
        "      \"sync\": 5.0,\n"
        "      \"smooth\": 0.5,\n"
        "      \"cap_in\": 15.0,\n"
        "      \"cap_out\": 1.5,\n"
        "      \"points\": []\n"
        "    },\n"
        "    \"sensitivity\": 1.0,\n"
        "    \"ratio\": 1.5,\n"
        "    \"rotation\": -2.5,\n"
        "    \"snap\": 0.0,\n"
        "    \"whole\": false\n"
        "  }\n"
        "}";
    // The whole string is compared, so member order, two-space indents, modes as numbers (5 set on
    // x, 6 left on y) and the absence of a final newline all belong to the format.
    EXPECT_EQ(preset_file_text(preset), expected);
}

TEST(PresetFileText, DefaultEditShowsItsDefaults) {
    const std::string text = preset_file_text(model::Preset{.name = "d", .edit = {}});
    // The opening quote keeps "mode" from matching inside "cap_mode". The axis members occur under
    // both x and y, and a hit on either is enough.
    for (const char* line : {"\"mode\": 6,", "\"gain\": true,", "\"cap_mode\": 2,",
                             "\"points\": []", "\"sensitivity\": 1.0,"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(text.back(), '}');
}

TEST(PresetFileText, NumbersInTheirShortestForm) {
    // Notation switches at both ends: 1e15 is still written out while 1e16 takes an exponent, and
    // 0.00001 is plain while 0.000001 becomes 1e-6. Infinity and NaN turn into null because JSON
    // has no number for them.
    const std::pair<double, const char*> cases[] = {
        {1, "1.0"},
        {-0.0, "-0.0"},
        {0.005, "0.005"},
        {123456.25, "123456.25"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e16"},
        {1.5e300, "1.5e300"},
        {0.0001, "0.0001"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {-2.5e-7, "-2.5e-7"},
        {0.1 + 0.2, "0.30000000000000004"},
        {std::numeric_limits<double>::infinity(), "null"},
        {std::nan(""), "null"},
    };
    for (const auto& [value, written] : cases) {
        model::Preset preset;
        preset.edit.snap = value;
        const std::string text = preset_file_text(preset);
        // The comma and newline fix where the number ends, so 1.0 cannot match the start of 1.05.
        EXPECT_NE(text.find(std::string("\"snap\": ") + written + ",\n"), std::string::npos)
            << written;
    }
    model::Preset preset;
    preset.edit.x.points = {{0.1f, 1e-7f}, {3.4028235e38f, 16777216.0f}};
    const std::string text = preset_file_text(preset);
    for (const char* written : {"0.1,", "1e-7\n", "3.4028235e38,", "16777216.0\n"}) {
        EXPECT_NE(text.find(written), std::string::npos) << written;
    }
}

TEST(PresetFileText, ReadsBackAsTheSamePreset) {
    model::Preset preset{.name = "Ёлка \\ \t", .edit = {}};
    preset.edit.x.mode = model::Mode::lookup;
    preset.edit.x.points = {{0, 0.1f}, {1.5f, 3}};
    // The sum is 0.30000000000000004, so writing fewer than 17 significant digits would make the
    // comparison below fail.
    preset.edit.y.params.acceleration = 0.1 + 0.2;
    preset.edit.sensitivity = 1e-7;
    const auto json = json::parse_json(preset_file_text(preset));
    ASSERT_TRUE(json) << json.error();
    const auto back = wire::decode_record<model::Preset>(*json);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, preset);
}

class PresetFileWrite : public ::testing::Test {
  protected:
    const test::TempFolder temp_;
    // Initialised from temp_, so temp_ has to stay declared above it.
    const std::filesystem::path folder_ = temp_.path();
};

TEST_F(PresetFileWrite, CreatesFoldersAndReplacesOnlyWhenAsked) {
    const auto path = folder_ / "a" / "b" / "p.json";
    ASSERT_TRUE(write_preset_file(path, model::Preset{.name = "one", .edit = {}}, false));
    EXPECT_EQ(write_preset_file(path, model::Preset{.name = "two", .edit = {}}, false).error(),
              "Такой профиль уже есть. Выберите другое имя.");
    std::stringstream content;
    content << std::ifstream(path).rdbuf();
    EXPECT_EQ(content.str(), preset_file_text(model::Preset{.name = "one", .edit = {}}));

    ASSERT_TRUE(write_preset_file(path, model::Preset{.name = "two", .edit = {}}, true));
    // Without this the second read would be appended to the first file's text.
    content.str("");
    content << std::ifstream(path).rdbuf();
    EXPECT_EQ(content.str(), preset_file_text(model::Preset{.name = "two", .edit = {}}));
    // A single entry means neither the refused nor the replacing write left a helper file beside
    // p.json.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()),
                            std::filesystem::directory_iterator()),
              1);
}

}  // namespace
}  // namespace kelvane::storage
