/*
 * Checks SpeedFilter by recomputing its results by hand, so the constants below must match the
 * filter's own. The input, multiplier and output stages each keep state from one call to the next,
 * so the calls in a test form a sequence of reports and their order matters. A smoothed stage runs
 * two tracks on the same value, each with its own decay base, and returns the smaller. The input
 * and output stages also carry a trend that pushes the prediction ahead.
 */
#include "engine/speed_filter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace kelvane::engine {
namespace {

// Half-life 1 ms: level bases 1/2 and 1 - sqrt(1/2).
const double a1 = 0.5;
// The weight of a new value is 1 minus the base: 0.5 on the first track and about 0.707 on the
// second, so the second follows changes faster.
const double a2 = 1 - std::sqrt(0.5);
const double input_b1 = 0.5743491774985174;
const double input_b2 = 0.34758079235702866;
const double output_b1 = 0.3714985722842371;
const double output_b2 = 0.20721918053237254;

TEST(SpeedFilter, DistanceModeFollowsWholeAndNorm) {
    struct Case {
        bool whole;
        double lp;
        Distance expected;
    };
    // Without whole the norm has no say. With it, norms from 16 up and norms of 0 or less select
    // maximum, exactly 2 selects euclidean, and the rest, NaN included, go to lp.
    const std::vector<Case> cases = {
        {false, 2, Distance::separate},
        {false, 16, Distance::separate},
        {true, 2, Distance::euclidean},
        {true, 16, Distance::maximum},
        {true, 40, Distance::maximum},
        {true, 0, Distance::maximum},
        {true, -1, Distance::maximum},
        {true, 15.9, Distance::lp},
        {true, 3, Distance::lp},
        {true, std::numeric_limits<double>::quiet_NaN(), Distance::lp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.whole << " " << c.lp);
        EXPECT_EQ(SpeedFilter({.whole = c.whole, .lp_norm = c.lp}).distance(), c.expected);
    }
}

TEST(SpeedFilter, StagesThatAreOffPassValuesThrough) {
    // Zero and negative smoothing both switch a stage off, and output is left at its default,
    // which is off too. Repeating the report shows that no state builds up.
    SpeedFilter f({.whole = true, .lp_norm = 2, .input_smooth = 0, .scale_smooth = -1});
    for (int report = 0; report < 3; ++report) {
        EXPECT_EQ(f.input(Component::x, 7, 1), 7);
        EXPECT_EQ(f.multiplier(Component::y, -2, 1), -2);
        EXPECT_EQ(f.output(Component::x, 3, 8), 3);
    }
    EXPECT_FALSE(f.output_on());
}

// Levels and trends start at 0; each half predicts with 0.75 of its trend.
TEST(SpeedFilter, InputStageFollowsLevelAndTrend) {
    SpeedFilter f({.input_smooth = 1});

    // Report 1, z = 4, t = 1: the prediction is 0.
    const double l1 = 4 * (1 - a1);
    // With z = 4 the levels are 2 and about 2.83, so the first track is the one returned.
    const double l2 = 4 * (1 - a2);
    EXPECT_DOUBLE_EQ(f.input(Component::x, 4, 1), std::min(l1, l2));
    const double t1 = l1 * (1 - input_b1);
    const double t2 = l2 * (1 - input_b2);

    // Report 2, z = 1, t = 1.
    const double p1 = 0.75 * t1 + l1;
    const double p2 = 0.75 * t2 + l2;
    const double m1 = (1 - p1) * (1 - a1) + p1;
    const double m2 = (1 - p2) * (1 - a2) + p2;
    EXPECT_DOUBLE_EQ(f.input(Component::x, 1, 1), std::min(m1, m2));
    // The new trend is the actual change of level blended with the damped old trend. It uses the
    // levels from before this report, so l1 and t1 must still hold the report 1 values.
    const double u1 = (m1 - l1 - 0.75 * t1) * (1 - input_b1) + 0.75 * t1;
    const double u2 = (m2 - l2 - 0.75 * t2) * (1 - input_b2) + 0.75 * t2;

    // Report 3, z = 6, t = 2: decay bases are raised to the interval.
    const double q1 = 0.75 * u1 * 2 + m1;
    const double q2 = 0.75 * u2 * 2 + m2;
    const double n1 = (6 - q1) * (1 - a1 * a1) + q1;
    const double n2 = (6 - q2) * (1 - a2 * a2) + q2;
    EXPECT_DOUBLE_EQ(f.input(Component::x, 6, 2), std::min(n1, n2));
}

TEST(SpeedFilter, OutputStageUsesItsOwnTrendBases) {
    SpeedFilter f({.output_smooth = 1});
    const double l1 = 4 * (1 - a1);
    const double l2 = 4 * (1 - a2);
    EXPECT_DOUBLE_EQ(f.output(Component::x, 4, 1), std::min(l1, l2));
    const double t1 = l1 * (1 - output_b1);
    const double t2 = l2 * (1 - output_b2);
    const double p1 = 0.75 * t1 + l1;
    const double p2 = 0.75 * t2 + l2;
    // The same input again gives a higher result: the first prediction is about 2.94 instead of 2,
    // because the trend from the first report is added.
    EXPECT_DOUBLE_EQ(f.output(Component::x, 4, 1),
                     std::min((4 - p1) * (1 - a1) + p1, (4 - p2) * (1 - a2) + p2));
}

// A falling speed drives the prediction below zero; the level stops at 0.
TEST(SpeedFilter, TrendStageLevelNeverDropsBelowZero) {
    SpeedFilter f({.input_smooth = 1});
    EXPECT_GT(f.input(Component::x, 4, 4), 0);
    EXPECT_GT(f.input(Component::x, 0, 4), 0);
    // Exact equality matters here: decay towards 0 alone would leave a small positive level.
    EXPECT_EQ(f.input(Component::x, 0, 4), 0);
}

TEST(SpeedFilter, ZeroIntervalKeepsTheLevel) {
    SpeedFilter f({.input_smooth = 1});
    const double first = f.input(Component::x, 4, 1);
    // A base raised to the power 0 is 1, so the new value gets weight 0, and the trend is
    // multiplied by an interval of 0. The 100 therefore has no effect.
    const double held = f.input(Component::x, 100, 0);
    EXPECT_EQ(held, first);
}

TEST(SpeedFilter, MultiplierStageHasNoTrendAndNoFloor) {
    SpeedFilter f({.scale_smooth = 1});
    const double l1 = -1 * (1 - a1);
    const double l2 = -1 * (1 - a2);
    // For negative values the smaller track is the one further from 0: about -0.707 beats -0.5. On
    // the next call the first track wins with 0.5 against about 0.854.
    EXPECT_DOUBLE_EQ(f.multiplier(Component::x, -1, 1), std::min(l1, l2));
    EXPECT_DOUBLE_EQ(f.multiplier(Component::x, 1.5, 1),
                     std::min((1.5 - l1) * (1 - a1) + l1, (1.5 - l2) * (1 - a2) + l2));
}

TEST(SpeedFilter, CopiesAreIndependent) {
    SpeedFilter f({.whole = false, .input_smooth = 1, .scale_smooth = 1, .output_smooth = 1});
    for (int report = 0; report < 3; ++report) {
        const double x = f.input(Component::x, 4, 1);
        // Smoothing from a zero start scales with its input, so y must be an exact multiple of x.
        // State shared between the components would break the ratio at once.
        EXPECT_DOUBLE_EQ(f.input(Component::y, 8, 1), 2 * x);
        const double mx = f.multiplier(Component::x, 1, 1);
        EXPECT_DOUBLE_EQ(f.multiplier(Component::y, 3, 1), 3 * mx);
        const double ox = f.output(Component::x, 1, 1);
        EXPECT_DOUBLE_EQ(f.output(Component::y, 5, 1), 5 * ox);
    }
}

}  // namespace
}  // namespace kelvane::engine
