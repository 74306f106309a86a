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

}  // namespace
}  // namespace kelvane::app
