/*
 * Checks edit_to_profile, which validates an edit together with the stored profile record and then
 * writes the edit and the values derived from it into that record. The rule tests are tables: run
 * applies each case to a fresh default edit and profile, and outcome turns the result into text to
 * compare. The later tests compare record bytes to show that a refused edit writes nothing, and
 * that an accepted one leaves alone what it does not carry.
 */
#include "engine/validation.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/profile_bytes.hpp"

namespace kelvane::engine {
namespace {

namespace ax = layout::axis;
namespace pr = layout::profile;
using test::ProfileBytes;

struct Case {
    const char* what;
    // Gets the record as well as the edit, because some rules read fields that only the record
    // holds, such as the speed limits and the norm.
    std::function<void(EditRecord&, ProfileBytes&)> change;
    const char* expected;  // nullptr: accepted
};

// Folds success and failure into one string so that a single comparison covers both. An accepted
// edit changes p in place.
std::string outcome(ProfileBytes& p, const EditRecord& e) {
    const Status s = edit_to_profile(p, e);
    return s ? std::string("accepted") : s.error();
}

void run(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both objects are rebuilt for each case, since an accepted edit writes to the profile and
        // would otherwise carry over into the next case.
        ProfileBytes p = test::default_profile();
        EditRecord e;
        c.change(e, p);
        EXPECT_EQ(outcome(p, e), c.expected ? c.expected : "accepted");
    }
}

TEST(EditToProfile, DefaultEditOnDefaultProfileStoresTheDefaults) {
    ProfileBytes p = test::default_profile();
    ASSERT_TRUE(edit_to_profile(p, EditRecord{}));
    // Comparing whole records also covers the derived state: recomputing it from default settings
    // must give back the same bytes.
    EXPECT_EQ(p, test::default_profile());
}

TEST(EditToProfile, AxisRules) {
    using E = EditRecord;
    using P = ProfileBytes;
    // data_size counts values, two to a point: 4 is 2 points, 514 is the limit of 257, and 3 holds
    // only one whole point. The size already in the record is checked as well, even when the edit
    // is not a lookup. Cases that set no mode show that the parameter rules also hold in the
    // default mode.
    const std::vector<Case> cases = {
        {"lookup, 1 point", [](E& e, P&) { e.x.mode = Mode::lookup, e.x.data_size = 2; },
         "lookup mode requires at least 2 points"},
        {"lookup, 3 values", [](E& e, P&) { e.x.mode = Mode::lookup, e.x.data_size = 3; },
         "lookup mode requires at least 2 points"},
        {"lookup, negative size", [](E& e, P&) { e.x.mode = Mode::lookup, e.x.data_size = -4; },
         "lookup mode requires at least 2 points"},
        {"lookup, 2 points", [](E& e, P&) { e.x.mode = Mode::lookup, e.x.data_size = 4; }, nullptr},
        {"lookup, 257 points", [](E& e, P&) { e.x.mode = Mode::lookup, e.x.data_size = 514; },
         nullptr},
        {"lookup, 258 points", [](E& e, P&) { e.x.mode = Mode::lookup, e.x.data_size = 516; },
         "too many data points (max=257)"},
        {"stored size too large",
         [](E&, P& p) { test::set_i32(test::x_axis(p), ax::data_size, 515); }, "data size > max"},
        {"stored size negative",
         [](E&, P& p) { test::set_i32(test::x_axis(p), ax::data_size, -1); }, "data size > max"},
        {"stored size 514", [](E&, P& p) { test::set_i32(test::x_axis(p), ax::data_size, 514); },
         nullptr},
        {"offset", [](E& e, P&) { e.x.params.offset = -1; }, "offset can not be negative"},
        {"output offset", [](E& e, P&) { e.x.params.output_offset = -1; },
         "offset can not be negative"},
        {"cap_in negative", [](E& e, P&) { e.x.params.cap_in = -1; },
         "cap (input) can not be negative"},
        {"jump, cap_in 0, output limit",
         [](E& e, P&) { e.x.mode = Mode::jump, e.x.params.cap_in = 0; },
         "cap (input) can not be 0"},
        {"jump, cap_in 0, input limit",
         [](E& e, P&) {
             // Jump refuses a cap_in of 0 under the input limit as well as under the output limit
             // of the case before.
             e.x.mode = Mode::jump, e.x.params.cap_in = 0, e.x.cap_mode = CapMode::input;
         },
         "cap (input) can not be 0"},
        {"classic both limits, cap_in 0",
         [](E& e, P&) {
             // Classic is refused here because both limits use cap_in as a divisor-like bound that
             // may not be 0; natural, further down, accepts 0 for both caps.
             e.x.mode = Mode::classic, e.x.cap_mode = CapMode::both, e.x.params.cap_in = 0;
         },
         "cap (input) can not be 0"},
        {"power both limits, cap_out 0",
         [](E& e, P&) {
             e.x.mode = Mode::power, e.x.cap_mode = CapMode::both, e.x.params.cap_out = 0;
         },
         "cap (output) can not be 0"},
        {"classic input limit, cap_out 0",
         [](E& e, P&) {
             // The input limit does not use cap_out, so 0 is accepted here, while the same value
             // under both limits is refused in the next case.
             e.x.mode = Mode::classic, e.x.cap_mode = CapMode::input, e.x.params.cap_out = 0;
         },
         nullptr},
        {"classic both limits, cap_out 0",
         [](E& e, P&) {
             e.x.mode = Mode::classic, e.x.cap_mode = CapMode::both, e.x.params.cap_out = 0;
         },
         "cap (output) can not be 0"},
        {"natural, both caps 0",
         [](E& e, P&) { e.x.mode = Mode::natural, e.x.params.cap_in = 0, e.x.params.cap_out = 0; },
         nullptr},
        {"cap_out negative", [](E& e, P&) { e.x.params.cap_out = -1; },
         "cap (output) can not be negative"},
        {"classic, offset past cap_in, both limits",
         [](E& e, P&) {
             // Only the offset is changed: 20 lies past the default cap_in, so the cap would end
             // before the curve starts.
             e.x.mode = Mode::classic, e.x.cap_mode = CapMode::both, e.x.params.offset = 20;
         },
         "cap < offset"},
        {"classic, offset past cap_in, input limit",
         [](E& e, P&) {
             e.x.mode = Mode::classic, e.x.cap_mode = CapMode::input, e.x.params.offset = 20;
         },
         "cap < offset"},
        {"classic, offset past cap_in, output limit",
         [](E& e, P&) {
             // Under the output limit the offset is not compared with cap_in, so the edit that
             // failed in the two cases above is accepted.
             e.x.mode = Mode::classic, e.x.cap_mode = CapMode::output, e.x.params.offset = 20;
         },
         nullptr},
        {"power, output offset past cap_out, both limits",
         [](E& e, P&) {
             // Power compares the output pair, output_offset with cap_out, where classic compares
             // offset with cap_in. The value 2 lies past the default cap_out.
             e.x.mode = Mode::power, e.x.cap_mode = CapMode::both, e.x.params.output_offset = 2;
         },
         "cap < offset"},
        {"power, output offset past cap_out, input limit",
         [](E& e, P&) {
             // Under the input limit cap_out is not in force, so the comparison is skipped.
             e.x.mode = Mode::power, e.x.cap_mode = CapMode::input, e.x.params.output_offset = 2;
         },
         nullptr},
        {"acceleration", [](E& e, P&) { e.x.params.acceleration = 0; },
         "acceleration must be positive"},
        {"scale", [](E& e, P&) { e.x.params.scale = 0; }, "scale must be positive"},
        {"gamma", [](E& e, P&) { e.x.params.gamma = -1; }, "gamma must be positive"},
        {"decay", [](E& e, P&) { e.x.params.decay = 0; }, "decay rate must be positive"},
        {"motivity in mode 6", [](E& e, P&) { e.x.params.motivity = 1; },
         "motivity must be greater than 1"},
        {"exponent", [](E& e, P&) { e.x.params.exponent = 1; }, "exponent must be greater than 1"},
        {"power", [](E& e, P&) { e.x.params.power = 0; }, "exponent must be positive"},
        {"limit", [](E& e, P&) { e.x.params.limit = 0; }, "limit must be positive"},
        {"sync", [](E& e, P&) { e.x.params.sync = 0; }, "synchronous speed must be positive"},
        {"smooth below 0", [](E& e, P&) { e.x.params.smooth = -0.1; },
         "smooth must be between 0 and 1"},
        {"smooth above 1", [](E& e, P&) { e.x.params.smooth = 1.1; },
         "smooth must be between 0 and 1"},
        {"smooth 0 and 1",
         [](E& e, P&) { e.x.params.smooth = 0, e.y.params.smooth = 1, e.whole = false; }, nullptr},
        {"NaN passes the positivity rules",
         [](E& e, P&) { e.x.params.acceleration = std::numeric_limits<double>::quiet_NaN(); },
         nullptr},
    };
    run(cases);
}

TEST(EditToProfile, ProfileRules) {
    using E = EditRecord;
    using P = ProfileBytes;
    // The bounds differ from rule to rule. Snap includes 45 itself, sensitivity and ratio refuse
    // only 0 and let negative values through, and domain weights refuse 0 while range weights
    // accept it. Adding 8 to an offset reaches the second weight, as each is an 8-byte double.
    // Zeroing byte 0 is enough to make the name empty.
    const std::vector<Case> cases = {
        {"empty name", [](E&, P& p) { p[0] = 0; }, "profile name can not be empty"},
        {"negative speed cap", [](E&, P& p) { test::set(p, pr::max_speed, -1); },
         "speed cap is negative"},
        {"min above max", [](E&, P& p) { test::set(p, pr::min_speed, 5); },
         "max speed is less than min speed"},
        {"snap 45", [](E& e, P&) { e.snap = 45; }, nullptr},
        {"snap 45.5", [](E& e, P&) { e.snap = 45.5; },
         "snap angle must be between 0 and 45 degrees"},
        {"snap negative", [](E& e, P&) { e.snap = -1; },
         "snap angle must be between 0 and 45 degrees"},
        {"sensitivity 0", [](E& e, P&) { e.sensitivity = 0; }, "output DPI is 0"},
        {"sensitivity negative", [](E& e, P&) { e.sensitivity = -1; }, nullptr},
        {"ratio 0", [](E& e, P&) { e.ratio = 0; }, "Y/X output DPI ratio is 0"},
        {"ratio negative", [](E& e, P&) { e.ratio = -2; }, nullptr},
        {"domain weight", [](E&, P& p) { test::set(p, pr::domain_weights + 8, 0); },
         "domain weights must be positive"},
        {"negative ratio", [](E&, P& p) { test::set(p, pr::negative_x_ratio, 0); },
         "output DPI ratio must be positive"},
        {"Lp norm", [](E&, P& p) { test::set(p, pr::lp_norm, 0); },
         "Lp norm must be positive (default=2)"},
        {"range weight negative", [](E&, P& p) { test::set(p, pr::range_weights, -0.5); },
         "range weights must be positive"},
        {"range weight 0", [](E&, P& p) { test::set(p, pr::range_weights + 8, 0); }, nullptr},
    };
    run(cases);
}

TEST(EditToProfile, FirstFailureInRuleOrder) {
    using E = EditRecord;
    using P = ProfileBytes;
    // Rules run over the x axis, then over y if whole is off, then over the profile, and the first
    // failure is reported. Where a case breaks two rules, the expected text shows which comes
    // first: a bad cap_in, for example, is reported ahead of a bad motivity on the same axis. With
    // whole on, even a negative y offset is accepted.
    const std::vector<Case> cases = {
        {"x before y",
         [](E& e, P&) { e.whole = false, e.x.params.acceleration = 0, e.y.params.gamma = 0; },
         "acceleration must be positive"},
        {"y checked when separate", [](E& e, P&) { e.whole = false, e.y.params.gamma = 0; },
         "gamma must be positive"},
        {"y ignored when whole", [](E& e, P&) { e.y.params.gamma = 0, e.y.params.offset = -1; },
         nullptr},
        {"axis before profile", [](E& e, P& p) { e.x.params.output_offset = -1, p[0] = 0; },
         "offset can not be negative"},
        {"earlier axis rule wins",
         [](E& e, P&) { e.x.params.motivity = 1, e.x.params.cap_in = -1; },
         "cap (input) can not be negative"},
        {"y axis before profile",
         [](E& e, P&) { e.whole = false, e.y.params.sync = 0, e.snap = 50; },
         "synchronous speed must be positive"},
        {"profile rules in order", [](E& e, P& p) { e.ratio = 0, test::set(p, pr::lp_norm, 0); },
         "Y/X output DPI ratio is 0"},
    };
    run(cases);
}

TEST(EditToProfile, RejectedEditLeavesTheRecordUntouched) {
    ProfileBytes p = test::default_profile();
    EditRecord good;
    good.x.mode = Mode::synchronous;  // synchronous gain writes its table
    good.rotation = 12;
    // A first accepted edit moves the record away from its defaults, so the final comparison would
    // also notice a refusal that reset the record.
    ASSERT_TRUE(edit_to_profile(p, good));
    const ProfileBytes before = p;

    EditRecord bad = good;
    bad.x.mode = Mode::lookup;
    bad.x.data_size = 100000;  // refused; must not be copied either
    bad.sensitivity = 3;
    bad.snap = 60;
    // The snap of 60 breaks a rule too, but axis rules come first, so the point count is what gets
    // reported.
    EXPECT_EQ(outcome(p, bad), "too many data points (max=257)");
    // The sensitivity of 3 is valid by itself, so equality here shows that valid fields are not
    // stored ahead of a refusal.
    EXPECT_EQ(p, before);
}

TEST(EditToProfile, StoresTheEditAndDerivesTheProfile) {
    ProfileBytes p = test::default_profile();
    // Fields the edit does not carry.
    test::set(p, pr::lp_norm, 3);
    // Values that differ from the defaults make a reset visible. Some also drive derived flags
    // checked below: the speed limit of 40 turns on clamp_on, and the ratio of 0.5 turns on
    // negative_y_on.
    test::set(p, pr::input_smooth, 4);
    test::set(p, pr::negative_y_ratio, 0.5);
    test::set(p, pr::max_speed, 40);
    test::set(p, pr::range_weights, 0.25);
    p[pr::whole + 3] = 0x5A;  // reserved
    // Taken after the setup above and before the edit, so it is the reference for the bytes that
    // must not change.
    const ProfileBytes original = p;

    EditRecord e;
    e.x.mode = Mode::lookup;
    e.x.gain = false;
    e.x.data_size = 4;
    e.x.data[0] = 1;
    e.x.data[1] = 2;
    e.x.data[2] = 10;
    e.x.data[3] = 3;
    e.x.data[4] = 99;  // beyond data_size: not copied
    e.y.mode = Mode::classic;
    e.y.cap_mode = CapMode::input;
    e.y.params.acceleration = 0.02;
    e.y.data_size = 8;  // not a lookup axis: size and data stay
    e.y.data[0] = 7;
    e.sensitivity = 1.6;
    e.ratio = 1.25;
    e.rotation = 30;
    e.snap = 10;
    e.whole = false;
    ASSERT_TRUE(edit_to_profile(p, e));

    const auto x = test::x_axis(p);
    const auto y = test::y_axis(p);
    EXPECT_EQ(bytes::load<std::int32_t>(x, ax::mode), 5);
    EXPECT_EQ(x[ax::gain], 0);
    EXPECT_EQ(bytes::load<std::int32_t>(x, ax::data_size), 4);
    // Values are 4-byte floats, so offset 12 is the fourth, data[3], and offset 16 is the fifth,
    // which must still be 0 and not 99.
    EXPECT_EQ(bytes::load<float>(x, ax::data + 12), 3.0f);
    EXPECT_EQ(bytes::load<float>(x, ax::data + 16), 0.0f);
    EXPECT_EQ(bytes::load<std::int32_t>(y, ax::cap_mode), 1);
    EXPECT_EQ(test::get(y, ax::acceleration), 0.02);
    // The edit's y size of 8 is dropped because y is classic; the record keeps its own size of 0
    // and its own first value.
    EXPECT_EQ(bytes::load<std::int32_t>(y, ax::data_size), 0);
    EXPECT_EQ(bytes::load<float>(y, ax::data), 0.0f);
    // The record stores sensitivity times 1000, so 1.6 becomes 1600.
    EXPECT_EQ(test::get(p, pr::output_dpi), 1600);
    EXPECT_EQ(test::get(p, pr::yx_ratio), 1.25);
    EXPECT_EQ(test::get(p, pr::rotation), 30);
    EXPECT_EQ(test::get(p, pr::snap), 10);
    EXPECT_EQ(p[pr::whole], 0);

    // Derived: lookup state, classic input-limit state, flags, rotation.
    const auto x_state = std::span(p).subspan(pr::x_curve, pr::curve_state_size);
    // The 4 stored values form 2 points, and that count opens the lookup state.
    EXPECT_EQ(bytes::load<std::int32_t>(x_state, 0), 2);
    EXPECT_EQ(test::get(std::span(p).subspan(pr::y_curve, 72), 0), 0.02);  // accel_term
    EXPECT_EQ(p[pr::rotate_on], 1);
    EXPECT_EQ(p[pr::snap_on], 1);
    EXPECT_EQ(p[pr::angle_on], 1);
    // Derived from the speed limit already in the record, so flags must be computed from the
    // merged record and not from the edit alone.
    EXPECT_EQ(p[pr::clamp_on], 1);
    EXPECT_EQ(p[pr::blend_on], 0);  // separate axes
    EXPECT_EQ(p[pr::negative_y_on], 1);
    // The sine of 30 degrees. The comparison allows for rounding, since the angle is converted to
    // radians first.
    EXPECT_DOUBLE_EQ(test::get(p, pr::rotation_sin), 0.5);

    // Untouched: name, weights, norm, smoothing, ratios, speeds, reserved.
    for (const auto& [begin, end] :
         {std::pair{pr::name, pr::x}, std::pair{pr::whole + 1, pr::output_dpi},
          std::pair{pr::negative_x_ratio, pr::rotation}, std::pair{pr::min_speed, pr::rotate_on}}) {
        // The ranges are half-open and skip the fields an edit writes: the axes and whole, then
        // output_dpi and yx_ratio, then rotation and snap. The reserved byte set to 0x5A falls in
        // the second range.
        for (std::size_t k = begin; k < end; ++k) {
            EXPECT_EQ(p[k], original[k]) << "byte " << k;
        }
    }
}

TEST(EditToProfile, LeavingLookupModeKeepsThePoints) {
    ProfileBytes p = test::default_profile();
    EditRecord e;
    e.x.mode = Mode::lookup;
    e.x.data_size = 4;
    // Two points, (1, 1) and (2, 4), given as a flat list of pairs.
    e.x.data = {1, 1, 2, 4};
    ASSERT_TRUE(edit_to_profile(p, e));
    e.x.mode = Mode::classic;
    e.x.data_size = 0;
    // The edit now holds no points at all, so whatever is found afterwards can only come from the
    // record.
    e.x.data = {};
    ASSERT_TRUE(edit_to_profile(p, e));
    // A classic edit leaves the stored table alone: the size is still 4, not the edit's 0, and the
    // last value is still 4.
    EXPECT_EQ(bytes::load<std::int32_t>(test::x_axis(p), ax::data_size), 4);
    EXPECT_EQ(bytes::load<float>(test::x_axis(p), ax::data + 12), 4.0f);
}

}  // namespace
}  // namespace kelvane::engine
