/*
 * Checks derive_profile, which works in place on a profile byte buffer, filling in the fields
 * computed from the settings: on/off flags, the rotation cosine and sine, and the curve state. The
 * tests start from the default profile, write settings at fixed offsets, call derive_profile and
 * read the results back from the same buffer. Settings must be written before the call, since the
 * derived bytes reflect what it finds then.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "engine/curve.hpp"
#include "engine/derive_profile.hpp"
#include "support/profile_bytes.hpp"

namespace kelvane::engine {
namespace {

namespace pr = layout::profile;
using test::ProfileBytes;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// All members start false, so a table case names just the flags it expects to be on.
struct Flags {
    bool rotate_on = false;
    bool angle_on = false;
    bool snap_on = false;
    bool clamp_on = false;
    bool blend_on = false;
    bool negative_x_on = false;
    bool negative_y_on = false;
};

// Compares with exactly 1, so another non-zero byte reads as off. The values are positional and
// must stay in the member order of Flags.
Flags flags_of(const ProfileBytes& p) {
    return {p[pr::rotate_on] == 1,    p[pr::angle_on] == 1, p[pr::snap_on] == 1,
            p[pr::clamp_on] == 1,     p[pr::blend_on] == 1, p[pr::negative_x_on] == 1,
            p[pr::negative_y_on] == 1};
}

// Compares the whole buffer, so deriving from defaults must reproduce the derived bytes already
// stored there and leave the settings untouched.
TEST(DeriveProfile, DefaultProfileKeepsItsDefaults) {
    const ProfileBytes expected = test::default_profile();
    ProfileBytes p = expected;
    derive_profile(p);
    EXPECT_EQ(p, expected);
}

// Not-equal tests hold for NaN; <= and > do not.
TEST(DeriveProfile, Flags) {
    struct Case {
        const char* what;
        std::function<void(ProfileBytes&)> change;
        Flags expected;
    };
    // Captures offset and value by copy, because the returned function runs after this call has
    // ended.
    const auto set = [](std::size_t offset, double v) {
        return [offset, v](ProfileBytes& p) { test::set(p, offset, v); };
    };
    const std::vector<Case> cases = {
        {"defaults", [](ProfileBytes&) {}, {}},
        {"rotation", set(pr::rotation, 3), {.rotate_on = true}},
        {"rotation NaN", set(pr::rotation, nan), {.rotate_on = true}},
        {"snap", set(pr::snap, 10), {.angle_on = true, .snap_on = true}},
        {"snap NaN", set(pr::snap, nan), {.angle_on = true, .snap_on = true}},
        {"range weights differ",
         set(pr::range_weights + 8, 0.5),
         {.angle_on = true, .blend_on = true}},
        {"range weights NaN",
         [](ProfileBytes& p) {
             // Both weights hold the same NaN, yet they count as different, so blending turns on.
             test::set(p, pr::range_weights, nan);
             test::set(p, pr::range_weights + 8, nan);
         },
         {.angle_on = true, .blend_on = true}},
        {"range weights differ, separate axes",
         [](ProfileBytes& p) {
             test::set(p, pr::range_weights + 8, 0.5);
             // Blending and the angle it needs apply to whole mode only; with separate axes the
             // same weights leave both flags off.
             p[pr::whole] = 0;
         },
         {}},
        {"clamp", set(pr::max_speed, 20), {.clamp_on = true}},
        {"clamp with min = max",
         [](ProfileBytes& p) {
             // Equal limits still form a valid range, so the test of min against max is inclusive.
             test::set(p, pr::min_speed, 20);
             test::set(p, pr::max_speed, 20);
         },
         {.clamp_on = true}},
        {"clamp, min above max",
         [](ProfileBytes& p) {
             test::set(p, pr::min_speed, 5);
             test::set(p, pr::max_speed, 2);
         },
         {}},
        {"clamp, min NaN",
         [](ProfileBytes& p) {
             test::set(p, pr::min_speed, nan);
             test::set(p, pr::max_speed, 20);
         },
         {}},
        {"clamp, max NaN", set(pr::max_speed, nan), {}},
        {"negative x", set(pr::negative_x_ratio, 0.5), {.negative_x_on = true}},
        {"negative y NaN", set(pr::negative_y_ratio, nan), {.negative_y_on = true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProfileBytes p = test::default_profile();
        // Dirties the byte after the last flag, so the check below proves that derive_profile
        // writes zero there.
        p[pr::negative_y_on + 1] = 0xFF;
        c.change(p);
        derive_profile(p);
        const Flags f = flags_of(p);
        EXPECT_EQ(f.rotate_on, c.expected.rotate_on);
        EXPECT_EQ(f.angle_on, c.expected.angle_on);
        EXPECT_EQ(f.snap_on, c.expected.snap_on);
        EXPECT_EQ(f.clamp_on, c.expected.clamp_on);
        EXPECT_EQ(f.blend_on, c.expected.blend_on);
        EXPECT_EQ(f.negative_x_on, c.expected.negative_x_on);
        EXPECT_EQ(f.negative_y_on, c.expected.negative_y_on);
        EXPECT_EQ(p[pr::negative_y_on + 1], 0) << "reserved byte";
    }
}

TEST(DeriveProfile, RotationCosineAndSine) {
    ProfileBytes p = test::default_profile();
    test::set(p, pr::rotation, 90);
    derive_profile(p);
    EXPECT_EQ(test::get(p, pr::rotation_sin), 1.0);
    // The double nearest to pi / 2 is slightly off, so the cosine is about 6e-17, not exactly
    // zero.
    EXPECT_NEAR(test::get(p, pr::rotation_cos), 0, 1e-16);

    // Reuses the derived buffer: the second call must recompute from the new angle, not build on
    // the old cosine and sine.
    test::set(p, pr::rotation, -30);
    derive_profile(p);
    EXPECT_DOUBLE_EQ(test::get(p, pr::rotation_cos), std::sqrt(3.0) / 2);
    EXPECT_DOUBLE_EQ(test::get(p, pr::rotation_sin), -0.5);
}

// The default profile is in whole mode, where the x curve serves both axes, but the y curve must
// be prepared as well.
TEST(DeriveProfile, PreparesBothAxesEvenWhenOnlyOneIsUsed) {
    ProfileBytes p = test::default_profile();
    test::set_i32(test::x_axis(p), layout::axis::mode, 0);
    test::set_i32(test::y_axis(p), layout::axis::mode, 3);  // synchronous gain
    derive_profile(p);
    const auto x_state = std::span(p).subspan(pr::x_curve, pr::curve_state_size);
    const auto y_state = std::span(p).subspan(pr::y_curve, pr::curve_state_size);
    // classic gain, output limit: cap_x = 50
    EXPECT_EQ(test::get(x_state, 8), 50);
    EXPECT_EQ(y_state[0], 1);  // divide
    // Entry 96 of the float table in the axis data; a non-zero value shows that preparing the
    // curve wrote the table.
    EXPECT_NE(bytes::load<float>(test::y_axis(p), layout::axis::data + 4 * 96), 0.0f);
    EXPECT_EQ(bytes::load<std::int32_t>(test::y_axis(p), layout::axis::data_size), 0);
}

}  // namespace
}  // namespace kelvane::engine
