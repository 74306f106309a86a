#include "app/undo_image.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvane::app {
namespace {

driver::ConfigImage bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

// Every pair must come back exactly, whatever the two share: the kept
// difference is cut from both ends, and repeated bytes tempt a cut where
// the two ends overlap.
TEST(UndoImage, RestoresThePreviousImageExactly) {
    struct Case {
        std::string previous, next;
    };
    const Case cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"abcdef", "abXdef"},     // one byte inside
        {"abcdef", "Xbcdef"},     // the first byte
        {"abcdef", "abcdeX"},     // the last byte
        {"abcdef", "abcXYZdef"},  // grown in the middle
        {"abcXYZdef", "abcdef"},  // shrunk in the middle
        {"aaaa", "aaaaaa"},       // grown, all bytes alike
        {"aaaaaa", "aaaa"},       // shrunk, all bytes alike
        {"abc", ""},
        {"", "abc"},
        {"abcabc", "abc"},
        {"xyz", "abc"},  // nothing shared
    };
    for (const Case& c : cases) {
        const auto previous = bytes_of(c.previous);
        const auto next = bytes_of(c.next);
        EXPECT_EQ(UndoImage(previous, next).restore(next), previous)
            << '"' << c.previous << "\" from \"" << c.next << '"';
    }
}

// Images of several kilobytes are compared block by block: a difference at
// or around a block's edge, from either end, must still come back exactly.
TEST(UndoImage, RestoresLargeImagesChangedAnywhere) {
    driver::ConfigImage previous(3 * 4096 + 100);
    for (std::size_t k = 0; k < previous.size(); ++k) {
        previous[k] = static_cast<std::uint8_t>(k * 7 + k / 251);
    }
    for (const std::size_t at : {std::size_t{0}, std::size_t{4095}, std::size_t{4096},
                                 std::size_t{6000}, previous.size() - 4097, previous.size() - 1}) {
        driver::ConfigImage changed = previous;
        changed[at] ^= 0x5a;
        driver::ConfigImage grown = previous;
        grown.insert(grown.begin() + static_cast<std::ptrdiff_t>(at), {1, 2, 3});
        driver::ConfigImage shrunk = previous;
        shrunk.erase(shrunk.begin() + static_cast<std::ptrdiff_t>(at));
        for (const driver::ConfigImage* next : {&changed, &grown, &shrunk}) {
            EXPECT_EQ(UndoImage(previous, *next).restore(*next), previous) << "at " << at;
            EXPECT_EQ(UndoImage(*next, previous).restore(previous), *next) << "at " << at;
        }
    }
}

}  // namespace
}  // namespace kelvane::app
