/*
 * Checks sample_response, which evaluates a derived profile at evenly spaced input speeds along
 * one direction and returns input and output pairs. The tests cover the grid itself, then the
 * effect of output scale, axis ratio, rotation and negative ratios on the outputs. They also
 * require that smoothing settings have no influence and that repeated calls agree exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/derive_profile.hpp"
#include "engine/pipeline.hpp"
#include "engine/sample_response.hpp"
#include "support/profile_bytes.hpp"

namespace kelvane::engine {
namespace {

namespace pr = layout::profile;
using test::ProfileBytes;

// Settings go in before derive_profile, so the flags and curve state given to the sampler match
// them.
ProfileBytes derived(const std::function<void(ProfileBytes&)>& change) {
    ProfileBytes p = test::default_profile();
    change(p);
    derive_profile(p);
    return p;
}

TEST(SampleResponse, GridAndDefaultProfile) {
    const ProfileBytes p = derived([](ProfileBytes&) {});
    for (const auto d : {Direction::horizontal, Direction::vertical}) {
        const auto samples = sample_response(p, d, 50, 161);
        ASSERT_EQ(samples.size(), 161u);
        // Point i lies at i * maximum / (count - 1), here in steps of 50 / 160 = 0.3125, except
        // that the first point is this tiny positive speed instead of zero.
        EXPECT_EQ(samples[0].input, 0.000001);
        EXPECT_EQ(samples[1].input, 0.3125);
        EXPECT_EQ(samples[7].input, 7 * 50.0 / 160);
        EXPECT_EQ(samples[160].input, 50);
        for (const auto& s : samples) {
            EXPECT_DOUBLE_EQ(s.output, s.input);
        }
    }
}

// One sample gives only the starting point, where the spacing formula would divide by zero. With
// two, the second lands exactly on the maximum.
TEST(SampleResponse, SampleCounts) {
    const ProfileBytes p = derived([](ProfileBytes&) {});
    EXPECT_TRUE(sample_response(p, Direction::horizontal, 50, 0).empty());
    const auto one = sample_response(p, Direction::vertical, 50, 1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].input, 0.000001);
    const auto two = sample_response(p, Direction::vertical, 1000, 2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].input, 1000);
}

// An output DPI of 2000 doubles both directions; the ratio 0.5 then cancels this for vertical
// motion, so its output equals its input.
TEST(SampleResponse, OutputScaleAndRatio) {
    const ProfileBytes p = derived([](ProfileBytes& p) {
        test::set(p, pr::output_dpi, 2000);
        test::set(p, pr::yx_ratio, 0.5);
    });
    const auto h = sample_response(p, Direction::horizontal, 100, 161);
    const auto v = sample_response(p, Direction::vertical, 100, 161);
    for (std::size_t i = 0; i < h.size(); ++i) {
        EXPECT_DOUBLE_EQ(h[i].output, 2 * h[i].input);
        EXPECT_DOUBLE_EQ(v[i].output, v[i].input);
    }
}

// Rotated by 180 degrees, horizontal motion points towards negative x.
TEST(SampleResponse, NegativeRatiosApplyToTheRotatedMotion) {
    const ProfileBytes p = derived([](ProfileBytes& p) {
        test::set(p, pr::rotation, 180);
        test::set(p, pr::negative_x_ratio, 0.5);
    });
    const auto h = sample_response(p, Direction::horizontal, 10, 11);
    for (const auto& s : h) {
        // Output is a positive length although the motion points to negative x; input 10 gives 5.
        // The tolerance scales with the input, so the tiny first sample is checked as strictly as
        // the others.
        EXPECT_NEAR(s.output, 0.5 * s.input, 1e-12 * s.input);
    }
}

// Matching first and second calls rule out state kept between them; matching the plain profile
// shows that the half-lives are ignored.
TEST(SampleResponse, FreshUnsmoothedPipelineEachCall) {
    const ProfileBytes smoothed = derived([](ProfileBytes& p) {
        test::set_i32(test::x_axis(p), layout::axis::mode, 2);
        test::set(p, pr::input_smooth, 2);
        test::set(p, pr::scale_smooth, 2);
        test::set(p, pr::output_smooth, 2);
    });
    const ProfileBytes plain =
        derived([](ProfileBytes& p) { test::set_i32(test::x_axis(p), layout::axis::mode, 2); });
    const auto first = sample_response(smoothed, Direction::horizontal, 50, 161);
    const auto second = sample_response(smoothed, Direction::horizontal, 50, 161);
    const auto reference = sample_response(plain, Direction::horizontal, 50, 161);
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].output, second[i].output);
        EXPECT_EQ(first[i].output, reference[i].output);
    }
    // Guards against an empty comparison: if the curve had no effect, the equalities above would
    // hold trivially.
    EXPECT_GT(first[160].output, 50);  // the natural curve accelerates
}

}  // namespace
}  // namespace kelvane::engine
