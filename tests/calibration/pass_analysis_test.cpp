/*
 * Checks how a calibration pass is judged and how five accepted passes become a correction.
 * start_pass clears the sums and arms the state, the motion is added to sum_x, sum_y and
 * path_length, and end_pass turns them into an angle or an error. The tests write the sums by hand
 * where raw input would normally add them. The number of angles accepted so far decides the
 * direction of the next pass, so many tests fill state.angles first.
 */
#include "calibration/pass_analysis.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "calibration/raw_input.hpp"

namespace kelvane::calibration {
namespace {

constexpr double pi = std::numbers::pi;

// Ends one pass whose motion added up to the given sums, with the series
// holding `before` already.
Result<Series> run_pass(std::vector<double> before, double sum_x, double sum_y, double path_length,
                        CalibrationState& state) {
    // The order matters: start_pass looks at the number of angles already there, and it clears the
    // sums, so these can only be set after it.
    state.angles = std::move(before);
    EXPECT_TRUE(start_pass(state));
    state.sum_x = sum_x;
    state.sum_y = sum_y;
    state.path_length = path_length;
    return end_pass(state);
}

// A pass to the right at `degrees`, 1000 counts long.
Result<Series> pass_at(double degrees, CalibrationState& state) {
    // Adds to the series already in state. The motion goes right, so an even number of angles must
    // have been accepted before.
    EXPECT_TRUE(start_pass(state));
    state.sum_x = 1000 * std::cos(degrees * pi / 180);
    state.sum_y = 1000 * std::sin(degrees * pi / 180);
    state.path_length = 1000;
    return end_pass(state);
}

// One pass given by its sums, with either the expected refusal or the expected angle.
struct Geometry {
    const char* name;
    int accepted_before;  // decides the direction: even right, odd left
    double sum_x, sum_y, path_length;
    const char* failure;  // nullptr: accepted
    double angle;
};

class PassGeometry : public ::testing::TestWithParam<Geometry> {};

TEST_P(PassGeometry, AcceptsOrRefuses) {
    const Geometry& g = GetParam();
    CalibrationState state;
    // The earlier angles are all 0 because only their number matters here.
    const auto result = run_pass(std::vector<double>(g.accepted_before, 0.0), g.sum_x, g.sum_y,
                                 g.path_length, state);
    // Ending a pass disarms it whether it is accepted or refused.
    EXPECT_FALSE(state.pass_active);
    if (g.failure != nullptr) {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), g.failure);
        // A refused pass adds no angle, so the next attempt has the same direction.
        EXPECT_EQ(state.angles.size(), static_cast<std::size_t>(g.accepted_before));
        return;
    }
    ASSERT_TRUE(result) << result.error();
    ASSERT_EQ(result->angles.size(), static_cast<std::size_t>(g.accepted_before + 1));
    // The expected angles are rounded to two decimals: atan(0.1) is 5.7106°, listed as 5.71.
    EXPECT_NEAR(result->angles.back(), g.angle, 0.005);
    EXPECT_FALSE(result->correction);
    EXPECT_FALSE(result->spread);
}

constexpr const char* off_arrow = "Проведите мышью в направлении стрелки, примерно горизонтально.";
constexpr const char* too_short =
    "Слишком короткий проход. Проведите мышью ещё раз на несколько сантиметров.";
constexpr const char* reversal = "В этом проходе был разворот. Повторите одним движением.";

// The pairs sit on both sides of each limit. A path of 100 counts is enough and 99.9 is not; 45°
// is accepted and anything steeper is not. A path 250/200 = 1.25 times the net motion still counts
// as straight, 260/200 = 1.3 is a reversal. Without net motion the direction error comes first,
// although the path also turned back. The left pass negates both sums and gives the same angle as
// the right one.
INSTANTIATE_TEST_SUITE_P(
    Cases, PassGeometry,
    ::testing::Values(Geometry{"right_5_71", 0, 300, 30, 310, nullptr, 5.71},
                      Geometry{"right_sums_on_left_pass", 1, 300, 30, 310, off_arrow, 0},
                      Geometry{"left_5_71", 1, -300, -30, 310, nullptr, 5.71},
                      Geometry{"path_99_9", 0, 99.9, 0, 99.9, too_short, 0},
                      Geometry{"path_100", 0, 100, 0, 100, nullptr, 0},
                      Geometry{"exactly_45", 0, 100, 100, 150, nullptr, 45},
                      Geometry{"steeper_than_45", 0, 100, 100.5, 150, off_arrow, 0},
                      Geometry{"no_net_motion", 0, 0, 0, 200, off_arrow, 0},
                      Geometry{"reversal_260", 0, 200, 0, 260, reversal, 0},
                      Geometry{"straight_enough_250", 0, 200, 0, 250, nullptr, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Motion through a profile whose Y/X ratio or negative-X factor is all but
// zero converts back to infinite counts: such a pass must be refused, not
// accepted at 0°, 45° or an angle that is no number.
TEST(PassGeometry, RatiosNearZeroLeaveNoMeasurableAngle) {
    const char* unmeasurable =
        "Отношение Y/X или множитель отрицательного направления в профиле так малы, что угол "
        "прохода не вычислить. Включите исходные отсчёты кнопкой под измерениями и повторите "
        "проход.";
    struct Case {
        const char* name;
        SourceRecord mouse;
        int accepted_before;
        std::int32_t x, y;
    };
    // suitable is set so that sensor_counts does convert, instead of refusing the profile
    // beforehand.
    auto profile = [](double rotation, double yx, double neg_x) {
        return SourceRecord{.rotation = rotation,
                            .yx_ratio = yx,
                            .negative_x_ratio = neg_x,
                            .negative_y_ratio = 1,
                            .suitable = true};
    };
    // 5e-324 is the smallest positive double, so 1 divided by it overflows to infinity, as does
    // -10 divided by 0. Rotating back then mixes the infinities into both axes, which could look
    // like 45° or give NaN.
    const Case cases[] = {
        {"y/x 5e-324, right", profile(0, 5e-324, 1), 0, 10, 1},
        {"y/x 5e-324 rotated, right", profile(30, 5e-324, 1), 0, 10, 1},
        {"negative x 0, left", profile(0, 1, 0), 1, -10, 0},
        {"negative x 0 and y/x 5e-324 rotated, left", profile(30, 5e-324, 0), 1, -10, 1},
    };
    for (const Case& c : cases) {
        CalibrationState state;
        // With one accepted angle the pass goes left, so the negative x counts follow the arrow
        // and the direction is not what gets it refused.
        state.angles.assign(static_cast<std::size_t>(c.accepted_before), 0.0);
        ASSERT_TRUE(start_pass(state));
        for (int sample = 0; sample < 30; ++sample) {
            const auto counts = sensor_counts(c.mouse, c.x, c.y, 0);
            // The conversion itself still succeeds with infinite counts; it is end_pass that has
            // to refuse them.
            ASSERT_TRUE(counts) << c.name;
            state.sum_x += counts->x;
            state.sum_y += counts->y;
            state.path_length += std::hypot(counts->x, counts->y);
        }
        const auto result = end_pass(state);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), unmeasurable) << c.name;
        EXPECT_EQ(state.angles.size(), static_cast<std::size_t>(c.accepted_before)) << c.name;
    }
}

TEST(PassLifecycle, EndWithoutStartAndTwiceInARow) {
    CalibrationState state;
    const char* not_started = "Измерение не начато или было прервано.";
    EXPECT_EQ(end_pass(state).error(), not_started);

    ASSERT_TRUE(start_pass(state));
    state.sum_x = 300;
    state.path_length = 300;
    ASSERT_TRUE(end_pass(state));
    // The first end disarmed the pass, so the sums still standing in state must not count a second
    // time.
    EXPECT_EQ(end_pass(state).error(), not_started);
}

TEST(PassLifecycle, RecordedFailureIsReportedOnceAndClearedByTheNextStart) {
    CalibrationState state;
    ASSERT_TRUE(start_pass(state));
    state.pass_failure = "Окно потеряло фокус. Повторите проход.";
    // These sums would be accepted on their own, so the recorded failure alone decides.
    state.sum_x = 300;
    state.path_length = 300;
    EXPECT_EQ(end_pass(state).error(), "Окно потеряло фокус. Повторите проход.");
    EXPECT_FALSE(state.pass_failure);
    EXPECT_TRUE(state.angles.empty());

    // A failure can also be noted while no pass is active. The next start must drop it, together
    // with the sums of the pass before.
    state.pass_failure = "left over";
    ASSERT_TRUE(start_pass(state));
    EXPECT_FALSE(state.pass_failure);
    EXPECT_EQ(state.sum_x, 0);
    EXPECT_EQ(state.path_length, 0);
}

TEST(PassLifecycle, StartKeepsTheSeriesAndRefusesOnceComplete) {
    CalibrationState state;
    state.angles = {1, 2};
    // The mouse of the series must survive a start, the mouse of the pass must not.
    state.series_mouse = 7;
    state.pass_mouse = 7;
    ASSERT_TRUE(start_pass(state));
    EXPECT_EQ(state.angles, (std::vector<double>{1, 2}));
    EXPECT_EQ(state.series_mouse, 7u);
    EXPECT_FALSE(state.pass_mouse);

    state.angles = {1, 2, 3, 4, 5};
    // Cleared by hand because the start above armed it; otherwise the last check could not tell
    // whether the refused start did.
    state.pass_active = false;
    EXPECT_EQ(start_pass(state).error(), "Серия завершена. Начните новую калибровку.");
    EXPECT_FALSE(state.pass_active);
}

TEST(PassLifecycle, AcceptedPassFixesTheSeriesMouse) {
    CalibrationState state;
    ASSERT_TRUE(start_pass(state));
    state.pass_mouse = 42;
    state.sum_x = 300;
    state.path_length = 300;
    ASSERT_TRUE(end_pass(state));
    // The mouse is taken over only from an accepted pass and then binds the rest of the series.
    EXPECT_EQ(state.series_mouse, 42u);
}

TEST(Series, FiveAgreeingPassesGiveTheCorrection) {
    CalibrationState state;
    // Four angles are an even number, so the fifth pass goes right, as pass_at needs.
    state.angles = {1, 2, 3, 4};
    const auto result = pass_at(10, state);
    ASSERT_TRUE(result) << result.error();
    ASSERT_EQ(result->angles.size(), 5u);
    EXPECT_NEAR(result->angles[4], 10, 1e-9);
    // Sorted, the angles are 1, 2, 3, 4, 10. The spread covers the middle three, 4 - 2 = 2, so the
    // single outlier 10 does not spoil the series. The correction is the negated median, -3.
    EXPECT_EQ(result->spread, 2.0);
    EXPECT_EQ(result->correction, -3.0);
}

TEST(Series, DivergingFifthPassIsDroppedAndCanBeRepeated) {
    CalibrationState state;
    // With 7 added the middle three are 0, 0 and 6, a spread of 6° and so above the limit of 5°.
    state.angles = {0, 0, 0, 6};
    const auto refused = pass_at(7, state);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "Проходы расходятся больше чем на 5°. Повторите проход или начните серию заново.");
    EXPECT_EQ(state.angles, (std::vector<double>{0, 0, 0, 6}));

    // The refused angle is gone, so this is the fifth pass again. Now the middle three are all 0
    // and the remaining 6 does no harm.
    const auto repeated = pass_at(0, state);
    ASSERT_TRUE(repeated) << repeated.error();
    EXPECT_EQ(repeated->spread, 0.0);
    EXPECT_EQ(repeated->correction, 0.0);
}

TEST(Series, CorrectionRoundsHalvesAwayFromZeroAndHasNoNegativeZero) {
    struct Case {
        std::vector<double> before;
        double correction;
    };
    // The fifth pass is at 0°, so the medians are 1.25, -0.04 and 0.04.
    const Case cases[] = {
        {{1.25, 1.25, 2, 3}, -1.3},
        {{-0.04, -0.04, -1, 1}, 0.0},
        {{0.04, 0.04, -1, 1}, 0.0},
        {{-1.25, -1.25, -2, -3}, 1.3},
    };
    for (const Case& c : cases) {
        CalibrationState state;
        state.angles = c.before;
        const auto result = pass_at(0, state);
        ASSERT_TRUE(result) << result.error();
        ASSERT_TRUE(result->correction);
        EXPECT_EQ(*result->correction, c.correction) << c.before[0];
        if (c.correction == 0) {
            // -0.0 compares equal to 0.0, so the check above cannot see the sign.
            EXPECT_FALSE(std::signbit(*result->correction)) << c.before[0];
        }
    }
}

TEST(SeriesState, AbortKeepsTheSeriesResetForgetsIt) {
    CalibrationState state;
    state.angles = {1, 2};
    state.series_mouse = 3;
    state.pass_mouse = 3;
    state.pass_active = true;
    state.pass_failure = "x";

    // Aborting drops everything that belongs to the running pass, and the accepted angles stay
    // with their mouse.
    abort_pass(state);
    EXPECT_FALSE(state.pass_active);
    EXPECT_FALSE(state.pass_failure);
    EXPECT_FALSE(state.pass_mouse);
    EXPECT_EQ(state.angles.size(), 2u);
    EXPECT_EQ(state.series_mouse, 3u);

    reset_series(state);
    EXPECT_TRUE(state.angles.empty());
    EXPECT_FALSE(state.series_mouse);
}

}  // namespace
}  // namespace kelvane::calibration
