#include "storage/preset_name.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kelvane::storage {
namespace {

constexpr const char* bad_name = "Введите имя профиля длиной до 96 байт.";

std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

TEST(PresetName, RuleAfterTrimming) {
    struct Case {
        std::string name;
        std::optional<std::string> trimmed;  // none: refused
    };
    const std::string letters48 = repeat("Ж", 48);
    const Case cases[] = {
        {letters48, letters48},
        {"  " + letters48 + "\t", letters48},
        {repeat("Ж", 49), std::nullopt},
        {repeat("a", 96), repeat("a", 96)},
        {repeat("a", 97), std::nullopt},
        {"   ", std::nullopt},
        {"", std::nullopt},
        {"\u00a0", std::nullopt},
        {"a\tb", std::nullopt},
        {"a\x7f"
         "b",
         std::nullopt},
        {"a\u0085b", std::nullopt},
        {"a\u009fb", std::nullopt},
        {"\xff", std::nullopt},
        {" Work ", "Work"},
        {"\u00a0\u3000Рабочая\u2003\n", "Рабочая"},
        {"a b", "a b"},
    };
    for (const Case& c : cases) {
        const auto result = checked_name(c.name);
        if (!c.trimmed) {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error(), bad_name);
        } else {
            ASSERT_TRUE(result) << c.name;
            EXPECT_EQ(*result, *c.trimmed);
        }
    }
}

TEST(PresetName, KeyIsTheLowerCasedNameInHex) {
    EXPECT_EQ(name_key("Work"), "776f726b");
    EXPECT_EQ(name_key("Рабочая"), name_key("РАБОЧАЯ"));
    EXPECT_EQ(name_key("ЁЛКА"), name_key("ёлка"));
    EXPECT_NE(name_key("a"), name_key("ab"));
}

TEST(PresetName, LowerCasingBeyondAscii) {
    const std::pair<const char*, const char*> cases[] = {
        {"ABC xyz 123", "abc xyz 123"},
        {"РАБОЧАЯ Ёж ЇҐЄІЎ", "рабочая ёж їґєіў"},
        {"ÀÉÎÕÜ ÇÑ ß Þ", "àéîõü çñ ß þ"},
        {"ŁÓDŹ ĄĘ ŠČŘ Ÿ", "łódź ąę ščř ÿ"},
        {"ΑΘΗΝΑ Ά Ώ", "αθηνα ά ώ"},
        {"ՀԱՅ", "հայ"},
        {"ӘҒҚҢӨҰҮҺ Ӏ", "әғқңөұүһ ӏ"},
        {"ＡＢＣ", "ａｂｃ"},
        {"İ", "i\u0307"},
        {"ẞ", "ß"},
        {"日本語 😀", "日本語 😀"},
    };
    for (const auto& [upper, lower] : cases) {
        EXPECT_EQ(to_lower(upper), lower) << upper;
    }
}

}  // namespace
}  // namespace kelvane::storage
