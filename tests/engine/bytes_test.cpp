#include "engine/bytes.hpp"

#include <gtest/gtest.h>

#include <array>

namespace kelvane::bytes {
namespace {

TEST(Bytes, FieldsAreLittleEndianAtAnyOffset) {
    std::array<std::uint8_t, 16> raw{};
    store<std::uint32_t>(raw, 1, 0x01020304u);
    EXPECT_EQ(raw[1], 0x04);
    EXPECT_EQ(raw[4], 0x01);
    EXPECT_EQ(load<std::uint32_t>(raw, 1), 0x01020304u);

    store<double>(raw, 7, 0.0625);
    EXPECT_EQ(load<double>(raw, 7), 0.0625);
    EXPECT_EQ(raw[14], 0x3F);  // sign and high exponent bits come last
}

}  // namespace
}  // namespace kelvane::bytes
