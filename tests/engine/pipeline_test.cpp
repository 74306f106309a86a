/*
 * Feeds motion reports through Pipeline and compares the result with values worked out by hand.
 * Profiles are built from defaults, changed and then derived, because the pipeline is given the
 * derived flags and curve state along with the settings. Most tests use a curve whose multiplier
 * is linear in speed, so the output reveals which speed reached the curve. Single-report tests
 * build a new Pipeline per report; tests of state carried between reports keep one alive.
 */
#include "engine/pipeline.hpp"
#include "engine/derive_profile.hpp"
#include "engine/sample_response.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "support/profile_bytes.hpp"

namespace kelvane::engine {
namespace {

namespace ax = layout::axis;
namespace pr = layout::profile;
using test::ProfileBytes;

const double pi = 3.141592653589793;

// The change must run before derive_profile; a setting such as snap written afterwards would leave
// its flag stale.
ProfileBytes derived(const std::function<void(ProfileBytes&)>& change) {
    ProfileBytes p = test::default_profile();
    change(p);
    derive_profile(p);
    return p;
}

// Classic plain with a = slope, e = 2, no offset and a far output limit:
// M = 1 + slope * speed.
void linear_classic(std::span<std::uint8_t> axis, double slope) {
    test::set_i32(axis, ax::mode, 0);
    axis[ax::gain] = 0;
    test::set(axis, ax::acceleration, slope);
    test::set(axis, ax::cap_out, 100);
}

// The tolerance is relative above 1 and absolute below, so an expected 0 still allows an error of
// 1e-12.
void expect_motion(Motion actual, double x, double y) {
    EXPECT_NEAR(actual.x, x, 1e-12 * std::max(1.0, std::fabs(x)));
    EXPECT_NEAR(actual.y, y, 1e-12 * std::max(1.0, std::fabs(y)));
}

// Each call starts with fresh smoothing state. With the default factor and interval of 1, speed
// equals the length of the motion.
Motion once(const ProfileBytes& p, Motion v, double dpi_factor = 1, double time_ms = 1) {
    Pipeline pipeline(p);
    return pipeline.modify_motion(v, dpi_factor, time_ms);
}

TEST(Pipeline, DefaultProfileLeavesMotionAlone) {
    const ProfileBytes p = derived([](ProfileBytes&) {});
    expect_motion(once(p, {3, -4}), 3, -4);
    expect_motion(once(p, {-0.5, 0.25}), -0.5, 0.25);
}

// (5, 0) turns into (0, 5), then the ratio doubles y to 10. Applying the ratio first would give 5,
// as y is still zero at that point.
TEST(Pipeline, RotationTurnsTheMotionBeforeTheRatio) {
    const ProfileBytes p = derived([](ProfileBytes& p) {
        test::set(p, pr::rotation, 90);
        test::set(p, pr::yx_ratio, 2);
    });
    const Motion out = once(p, {5, 0});
    EXPECT_NEAR(out.x, 0, 1e-15);
    EXPECT_DOUBLE_EQ(out.y, 10);
}

// The threshold is 10 degrees from either axis. Motion at 5 or 85 degrees lands on the nearer axis
// with its full length, in all the tested quadrants, while 11 and 45 degrees pass unchanged.
TEST(Pipeline, SnappingPullsNearlyStraightMotionOntoTheAxes) {
    const ProfileBytes p = derived([](ProfileBytes& p) { test::set(p, pr::snap, 10); });
    const auto at = [](double degrees, double length) {
        const double r = degrees * pi / 180;
        return Motion{length * std::cos(r), length * std::sin(r)};
    };
    expect_motion(once(p, at(5, 2)), 2, 0);
    expect_motion(once(p, at(85, 2)), 0, 2);
    expect_motion(once(p, at(185, 2)), -2, 0);
    expect_motion(once(p, at(-85, 3)), 0, -3);
    const Motion diagonal = at(45, 2);
    expect_motion(once(p, diagonal), diagonal.x, diagonal.y);
    expect_motion(once(p, at(11, 2)), at(11, 2).x, at(11, 2).y);
    // With x at zero the ratio y / x has no finite value; the motion must still come out intact.
    expect_motion(once(p, {0, 3}), 0, 3);
}

TEST(Pipeline, ClampScalesTheSpeedAndKeepsTheDirection) {
    const ProfileBytes p = derived([](ProfileBytes& p) {
        test::set(p, pr::min_speed, 5);
        test::set(p, pr::max_speed, 20);
    });
    expect_motion(once(p, {40, 0}), 20, 0);
    // Length 40 is cut to 20, so both components are halved and the signs stay.
    expect_motion(once(p, {24, -32}), 12, -16);
    // Speeds below the minimum are raised: 1 becomes 5.
    expect_motion(once(p, {1, 0}), 5, 0);
    expect_motion(once(p, {10, 0}), 10, 0);
    // The clamp works on the normalised speed: 15 counts at factor 2 is 30.
    // Clamped to 20/30 of it, then scaled by the output factor 2.
    expect_motion(once(p, {15, 0}, 2, 1), 15 * (20.0 / 30) * 2, 0);
}

TEST(Pipeline, CombinedSpeedUsesTheNormOfTheFilter) {
    struct Case {
        double lp;
        double speed;  // of the motion (3, 4)
    };
    // Norms of 16 and above, and those of zero or below, take the larger component, 4. A true
    // 16-norm would give about 4.0025, which the tolerance would reject.
    const std::vector<Case> cases = {
        {2, 5}, {16, 4}, {100, 4}, {0, 4}, {-1, 4}, {3, std::pow(27.0 + 64.0, 1.0 / 3)}, {1, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lp);
        const ProfileBytes p = derived([&](ProfileBytes& p) {
            linear_classic(test::x_axis(p), 0.1);
            test::set(p, pr::lp_norm, c.lp);
        });
        const double m = 1 + 0.1 * c.speed;
        expect_motion(once(p, {3, 4}), 3 * m, 4 * m);
    }
}

// The x weight of 2 turns (3, -4) into (6, -4) for the speed, about 7.21, giving M of about 1.72.
// That multiplier then applies to the unweighted motion.
TEST(Pipeline, DomainWeightsShapeTheSpeedOnly) {
    const ProfileBytes p = derived([](ProfileBytes& p) {
        linear_classic(test::x_axis(p), 0.1);
        test::set(p, pr::domain_weights, 2);
    });
    const double m = 1 + 0.1 * std::sqrt(6.0 * 6 + 4 * 4);
    expect_motion(once(p, {3, -4}), 3 * m, -4 * m);
}

// K is the DPI factor divided by the interval. Doubling the interval halves the speed, but the
// output factor of 3 stays, as it does not depend on time.
TEST(Pipeline, DpiFactorAndIntervalNormaliseSpeedAndOutput) {
    const ProfileBytes p = derived([](ProfileBytes& p) {
        linear_classic(test::x_axis(p), 0.1);
        test::set(p, pr::output_dpi, 1500);
    });
    // K = 2: speed 10, M = 2; output factor 2 * 1.5.
    expect_motion(once(p, {3, 4}, 2, 1), 3 * 2 * 3, 4 * 2 * 3);
    // K = 1: speed 5, M = 1.5; output factor 2 * 1.5.
    expect_motion(once(p, {3, 4}, 2, 2), 3 * 1.5 * 3, 4 * 1.5 * 3);
}

// The weight scales only the part of M above 1. At speed 10 M is 2, so weight 1 doubles horizontal
// motion, while weight 0 leaves vertical motion as it was instead of stopping it.
TEST(Pipeline, RangeWeightsBlendByAngleWhenWhole) {
    const ProfileBytes p = derived([](ProfileBytes& p) {
        linear_classic(test::x_axis(p), 0.1);
        test::set(p, pr::range_weights + 8, 0);
    });
    expect_motion(once(p, {10, 0}), 20, 0);
    expect_motion(once(p, {0, 10}), 0, 10);
    // 45 degrees: w = 1 + (pi / 4) * (2 / pi) * (0 - 1) = 0.5.
    const double w = 1 + (pi / 4) * 0.6366197723675814 * -1;
    // The speed is about 14.14, so the gain of 1.414 is halved and M is about 1.707.
    const double m = (0.1 * std::sqrt(200.0)) * w + 1;
    expect_motion(once(p, {10, 10}), 10 * m, 10 * m);
}

TEST(Pipeline, SeparateAxesUseTheirOwnCurvesAndWeights) {
    const ProfileBytes p = derived([](ProfileBytes& p) {
        p[pr::whole] = 0;
        linear_classic(test::x_axis(p), 0.1);
        linear_classic(test::y_axis(p), 0.2);
        test::set(p, pr::range_weights, 0.5);
    });
    // Each axis uses its own magnitude as speed: x has 3 with half weight, M = 1.15, and y has 4
    // with full weight, M = 1.8. A combined speed of 5 would change both.
    expect_motion(once(p, {3, -4}), 3 * (1 + 0.5 * 0.3), -4 * (1 + 0.8));
}

// The negative ratios apply by sign, on top of the output factor 3 and the y ratio 2. So -10 gives
// -15 on either axis, while +10 gives 30 on x and 60 on y.
TEST(Pipeline, NegativeDirectionsAndRatio) {
    const ProfileBytes p = derived([](ProfileBytes& p) {
        test::set(p, pr::negative_x_ratio, 0.5);
        test::set(p, pr::negative_y_ratio, 0.25);
        test::set(p, pr::yx_ratio, 2);
        test::set(p, pr::output_dpi, 3000);
    });
    expect_motion(once(p, {-10, 0}), -10 * 3 * 0.5, 0);
    expect_motion(once(p, {10, 0}), 30, 0);
    expect_motion(once(p, {0, -10}), 0, -10 * 3 * 2 * 0.25);
    expect_motion(once(p, {0, 10}), 0, 60);
}

// (3, 4) with M = 1 + 0.1 * speed; half-life 1 ms gives level bases 1/2 and
// 1 - sqrt(1/2), so the first report's level is min(z / 2, z * sqrt(1/2)) = z / 2.
TEST(Pipeline, SmoothingStagesSitWhereTheyBelong) {
    // 1 - b is sqrt(1/2), about 0.707, the share of the remaining gap that the second level closes
    // per report.
    const double b = 1 - std::sqrt(0.5);
    {
        SCOPED_TRACE("input stage smooths the speed");
        const ProfileBytes p = derived([](ProfileBytes& p) {
            linear_classic(test::x_axis(p), 0.1);
            test::set(p, pr::input_smooth, 1);
        });
        // The speed 5 is halved before the curve sees it, so M is 1.25, not 1.5.
        const double m = 1 + 0.1 * 2.5;
        expect_motion(once(p, {3, 4}), 3 * m, 4 * m);
    }
    {
        SCOPED_TRACE("multiplier stage smooths M over reports");
        const ProfileBytes p = derived([](ProfileBytes& p) {
            linear_classic(test::x_axis(p), 0.1);
            test::set(p, pr::scale_smooth, 1);
        });
        // Both reports must go through this one object, since the second result depends on the
        // levels left by the first.
        Pipeline pipeline(p);
        expect_motion(pipeline.modify_motion({3, 4}, 1, 1), 3 * 0.75, 4 * 0.75);
        const double l1 = (1.5 - 0.75) * 0.5 + 0.75;
        // The two levels advance separately: the second continues from its own 1.06, not from the
        // 0.75 that was output. They reach 1.125 and about 1.371, and the smaller one becomes M.
        const double l2 = (1.5 - 1.5 * (1 - b)) * (1 - b) + 1.5 * (1 - b);
        const double m = std::min(l1, l2);
        expect_motion(pipeline.modify_motion({3, 4}, 1, 1), 3 * m, 4 * m);
    }
    {
        SCOPED_TRACE("output stage smooths the length of the result");
        const ProfileBytes p = derived([](ProfileBytes& p) {
            linear_classic(test::x_axis(p), 0.1);
            test::set(p, pr::output_smooth, 1);
        });
        // Length 7.5 after the curve becomes 3.75.
        expect_motion(once(p, {3, 4}), 4.5 * 0.5, 6 * 0.5);
    }
    {
        SCOPED_TRACE("separate axes smooth each axis and keep the signs");
        const ProfileBytes p = derived([](ProfileBytes& p) {
            p[pr::whole] = 0;
            linear_classic(test::x_axis(p), 0.1);
            linear_classic(test::y_axis(p), 0.1);
            test::set(p, pr::input_smooth, 1);
            test::set(p, pr::output_smooth, 1);
        });
        // Speeds 1.5 and 2, multipliers 1.15 and 1.2, then half of each length.
        expect_motion(once(p, {3, -4}), 3 * 1.15 * 0.5, -4 * 1.2 * 0.5);
    }
}

TEST(Pipeline, WithoutSmoothingNothingCarriesOver) {
    const ProfileBytes p = derived([](ProfileBytes& p) {
        linear_classic(test::x_axis(p), 0.1);
        test::set(p, pr::snap, 5);
        test::set(p, pr::max_speed, 30);
    });
    Pipeline pipeline(p);
    const Motion first = pipeline.modify_motion({3, 4}, 1, 1);
    // This report is about 1.1 degrees off the x axis and faster than 30, so it triggers both
    // snapping and the clamp. Exact equality of the reports around it shows that neither leaves
    // state behind.
    pipeline.modify_motion({50, -1}, 1, 1);
    const Motion again = pipeline.modify_motion({3, 4}, 1, 1);
    EXPECT_EQ(first.x, again.x);
    EXPECT_EQ(first.y, again.y);
}

TEST(Pipeline, SmoothingOffIgnoresTheProfileHalfLives) {
    const ProfileBytes p = derived([](ProfileBytes& p) {
        linear_classic(test::x_axis(p), 0.1);
        test::set(p, pr::input_smooth, 1);
        test::set(p, pr::scale_smooth, 1);
        test::set(p, pr::output_smooth, 1);
    });
    // Switching smoothing off overrides all three half-lives: M is the full 1.5 on the first
    // report, where smoothing would have lowered it.
    Pipeline pipeline(p, Smoothing::off);
    expect_motion(pipeline.modify_motion({3, 4}, 1, 1), 4.5, 6);
}

}  // namespace
}  // namespace kelvane::engine
