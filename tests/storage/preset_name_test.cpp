#include "storage/preset_name.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "storage/lower_case.hpp"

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

// The key names the file, so a key that changes orphans a saved profile:
// every key here is fixed. Those marked `changed` differ from what earlier
// versions wrote, for names that then failed to share one file with their
// other-case spelling; all others must stay as they are.
TEST(PresetName, KeyIsTheFullyLowerCasedNameInHex) {
    struct Case {
        const char* name;
        const char* key;
        bool changed = false;
    };
    const Case cases[] = {
        {"Work", "776f726b"},
        {"РАБОЧАЯ Ёлка", "d180d0b0d0b1d0bed187d0b0d18f20d191d0bbd0bad0b0"},
        {"рабочая ёлка", "d180d0b0d0b1d0bed187d0b0d18f20d191d0bbd0bad0b0"},
        {"Ærøskøbing ÉCOLE Ÿ", "c3a672c3b8736bc3b862696e6720c3a9636f6c6520c3bf"},
        {"ＡＢＣ Ⅻ Ⓐ", "efbd81efbd82efbd8320e285bb20e29390"},
        // Full mapping: two characters, as before; no Turkish dotless i and
        // no Lithuanian dot kept over accented capitals.
        {"İstanbul", "69cc877374616e62756c"},
        {"IÌĮ", "69c3acc4af"},
        // A sigma that does not end a word keeps its usual small form.
        {"Σ", "cf83"},
        {"ΑΣΑ", "ceb1cf83ceb1"},
        {"ΟΔΟΣ'Α", "cebfceb4cebfcf8327ceb1"},
        {"日本語 😀", "e697a5e69cace8aa9e20f09f9880"},
        // Deseret, Osage, Old Hungarian, Warang Citi, Medefaidrin, Adlam.
        {"𐐀", "f09090a8", true},
        {"𐐨", "f09090a8"},
        {"𐒰𐓘", "f0909398f0909398", true},
        {"𐲀", "f090b380", true},
        {"𑢠", "f091a380", true},
        {"𖹀", "f096b9a0", true},
        {"𞤀𞤢", "f09ea4a2f09ea4a2", true},
        {"Ɫ", "c9ab", true},
        // The final sigma.
        {"ΟΔΟΣ", "cebfceb4cebfcf82", true},
        {"οδος", "cebfceb4cebfcf82"},
        {"ΣΑΣ ΣΟΦΟΣ.", "cf83ceb1cf8220cf83cebfcf86cebfcf822e", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(name_key(c.name), c.key) << c.name << (c.changed ? " (changed)" : "");
    }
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
        {"ẞ", "ß"},
        // Bytes that are no character stay, and split the words around them.
        {"ΑΣ\xffΑ", "ας\xffα"},
    };
    for (const auto& [upper, lower] : cases) {
        EXPECT_EQ(to_lower(upper), lower) << upper;
    }
}

}  // namespace
}  // namespace kelvane::storage
