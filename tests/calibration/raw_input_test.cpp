/*
 * Checks the path from a raw mouse message to the sums of a calibration pass. sensor_counts undoes
 * what the driver did to one motion. take_raw_input filters messages, finds the profile and
 * settings of the mouse, and either adds the converted counts to the pass or records why it fails.
 * The fixture keeps the pass, the measured source and the device cache between messages, because
 * much of the behaviour depends on what came before. Its own lookup counts how often a mouse is
 * identified.
 */
#include "calibration/raw_input.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/bytes.hpp"
#include "engine/profile_record.hpp"
#include "support/image_builder.hpp"
#include "support/images.hpp"

namespace kelvane::calibration {
namespace {

namespace prof = layout::profile;

constexpr const char* focus_lost = "Окно потеряло фокус. Повторите проход.";
constexpr const char* absolute_motion = "Для калибровки нужна мышь с относительным перемещением.";
constexpr const char* unidentified =
    "Windows не сообщила идентификатор мыши. Переподключите устройство и повторите проход.";
constexpr const char* disabled_mouse =
    "Обработка этой мыши отключена. Включите её в разделе «Устройства» перед калибровкой.";
constexpr const char* other_profile =
    "У мыши другой профиль драйвера. Выберите его в редакторе и начните серию заново.";
constexpr const char* other_mouse = "Используйте одну и ту же мышь для всех пяти проходов.";
constexpr const char* changes_direction =
    "Профиль изменяет направление движения. Включите исходные отсчёты кнопкой под измерениями и "
    "повторите проход.";

struct Conversion {
    const char* name;
    SourceRecord mouse;
    std::int32_t x, y;
    // For original counts this carries both axes as signed 16-bit halves, x in the low one:
    // 0x0005FFFD is x = 0xFFFD = -3 and y = 5.
    std::uint32_t extra;
    double want_x, want_y;
};

// Marked suitable, so the counts are converted back from the processed motion. A ratio left at 1
// changes nothing.
SourceRecord processed(double rotation, double yx = 1, double neg_x = 1, double neg_y = 1) {
    return SourceRecord{.rotation = rotation,
                        .yx_ratio = yx,
                        .negative_x_ratio = neg_x,
                        .negative_y_ratio = neg_y,
                        .suitable = true};
}

TEST(SensorCounts, UndoesWhatTheDriverDid) {
    // The steps are undone in reverse order. With a negative x ratio of 2 and a rotation of 90°,
    // (-8, 0) first becomes (-4, 0) and then, turned back, (0, 4). With a y/x ratio and a negative
    // y ratio of 2 each, y = -8 is halved twice to -2. An unprocessed mouse keeps its reported
    // counts even if original is set as well.
    const Conversion cases[] = {
        {"rotation 90", processed(90), 0, 10, 0, 10, 0},
        {"negative x ratio 2", processed(0, 1, 2), -8, 0, 0, -4, 0},
        {"positive x ignores the negative ratio", processed(0, 1, 2), 8, 0, 0, 8, 0},
        {"y/x ratio then negative y ratio", processed(0, 2, 1, 2), 0, -8, 0, 0, -2},
        {"negative x ratio before rotation", processed(90, 1, 2), -8, 0, 0, 0, 4},
        {"original counts from the extra information",
         SourceRecord{.rotation = 30, .original = true}, 100, 100, 0x0005FFFD, -3, 5},
        {"unprocessed passes through", SourceRecord{.unprocessed = true, .original = true}, 3, -4,
         0x0005FFFD, 3, -4},
    };
    for (const Conversion& c : cases) {
        const auto counts = sensor_counts(c.mouse, c.x, c.y, c.extra);
        ASSERT_TRUE(counts) << c.name;
        EXPECT_NEAR(counts->x, c.want_x, 1e-12) << c.name;
        EXPECT_NEAR(counts->y, c.want_y, 1e-12) << c.name;
    }
    // The record is neither suitable nor original nor unprocessed, so there is no way back to the
    // counts, whatever its ratios are.
    EXPECT_FALSE(sensor_counts(SourceRecord{.rotation = 0, .yx_ratio = 1}, 1, 1, 0));
}

// A fresh state with a running pass, for tests that go through several passes; assigning it also
// drops the failure and the mouse of the last one.
CalibrationState armed() {
    CalibrationState state;
    state.pass_active = true;
    return state;
}

// Neither handle is 0, which stands for an unknown device and is ignored.
constexpr MouseHandle mouse_a = 0x10;
constexpr MouseHandle mouse_b = 0x20;

// A relative motion received in the foreground; tests change single fields to make a message fail.
RawMouseMessage motion(MouseHandle handle, std::int32_t x, std::int32_t y,
                       std::uint32_t extra = 0) {
    return RawMouseMessage{
        .raw_input = true, .foreground = true, .x = x, .y = y, .extra = extra, .handle = handle};
}

class RawInput : public ::testing::Test {
  protected:
    void SetUp() override {
        // Armed directly, without start_pass, so that every test begins in the middle of a pass.
        cal.pass_active = true;
        ids[mouse_a] = "HID\\VID_1&PID_A";
        ids[mouse_b] = "HID\\VID_1&PID_B";
    }

    void send(const RawMouseMessage& message) {
        const IdentifyMouse identify = [this](MouseHandle handle) -> Result<std::string> {
            // Counted so that tests can tell a cached answer from a new lookup.
            ++identified;
            const auto found = ids.find(handle);
            // Tests erase an entry to make the identification fail.
            if (found == ids.end()) {
                return failure("no such device");
            }
            return found->second;
        };
        take_raw_input(message, identify,
                       calibration::Intake{
                           .live = live, .cal_slot = slot, .calibration = cal, .source = source},
                       devices);
    }

    std::optional<driver::ConfigImage> live;
    std::uint64_t slot = 0;
    CalibrationState cal;
    std::optional<SourceRecord> source;
    RawDevices devices;
    std::unordered_map<MouseHandle, std::string> ids;
    int identified = 0;
};

TEST_F(RawInput, WithoutDriverEveryMouseCountsUnchangedAndIsNotASource) {
    send(motion(mouse_a, 30, -40));
    send(motion(mouse_a, 3, 4));
    EXPECT_EQ(cal.sum_x, 33);
    EXPECT_EQ(cal.sum_y, -36);
    // The path adds the length of each motion, 50 + 5, and not the length of the summed motion.
    EXPECT_EQ(cal.path_length, 55);
    EXPECT_EQ(cal.pass_mouse, mouse_a);
    EXPECT_FALSE(cal.pass_failure);
    EXPECT_FALSE(source);
    // Without an image there is nothing to match the mouse against, so its name is not needed.
    EXPECT_EQ(identified, 0);
}

TEST_F(RawInput, IgnoresOtherMessagesIdlePassesButtonPressesAndUnknownDevices) {
    live = test::build_image({.profiles = {{}}, .devices = {{.id = u"HID\\VID_1&PID_A"}}});
    RawMouseMessage other = motion(mouse_a, 5, 5);
    other.raw_input = false;
    // The message would also count as lost focus. As it is not raw input, it must be dropped
    // before that check and leave no failure.
    other.foreground = false;
    send(other);
    // No movement, as when only a button is pressed: the mouse is not even looked up.
    send(motion(mouse_a, 0, 0, 0));
    send(motion(0, 5, 5));
    cal.pass_active = false;
    send(motion(mouse_a, 5, 5));
    EXPECT_EQ(cal.path_length, 0);
    EXPECT_FALSE(cal.pass_failure);
    EXPECT_EQ(identified, 0);
    EXPECT_TRUE(devices.empty());
}

TEST_F(RawInput, ResolvesEachMouseOnceAndRecordsTheSource) {
    // The matching device comes second, so an index of 1 proves a match by id. It names no profile
    // and therefore gets profile 0, whose rotation of 90° turns the 30 counts of y back into x.
    live =
        test::build_image({.profiles = {{.edit = test::set_f64(prof::rotation, 90)}},
                           .devices = {{.id = u"HID\\VID_1&PID_X"}, {.id = u"HID\\VID_1&PID_A"}}});
    send(motion(mouse_a, 0, 10));
    send(motion(mouse_a, 0, 20));
    // The second message uses the entry kept in devices.
    EXPECT_EQ(identified, 1);
    EXPECT_NEAR(cal.sum_x, 30, 1e-9);
    EXPECT_NEAR(cal.sum_y, 0, 1e-9);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->device_index, 1);
    EXPECT_EQ(source->profile_index, 0u);
    EXPECT_TRUE(source->suitable);
    EXPECT_FALSE(source->original);
}

TEST_F(RawInput, WithoutDeviceRecordsTheDefaultsApplyWithoutIdentifying) {
    live = test::build_image({.profiles = {{}}, .defaults = {.original = true}});
    send(motion(mouse_a, 9, 9, 0x0005FFFD));
    // Without device records the defaults apply to any mouse, so no name is needed. They ask for
    // original counts, so the sums come from extra and not from the reported 9, 9.
    EXPECT_EQ(identified, 0);
    EXPECT_EQ(cal.sum_x, -3);
    EXPECT_EQ(cal.sum_y, 5);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->device_index, -1);
    EXPECT_TRUE(source->original);
}

TEST_F(RawInput, MessageLevelFailuresReplaceEarlierOnesSampleLevelOnesDoNot) {
    live = test::images::default_config();
    // The first mouse that moves becomes the mouse of the pass, which makes the next message a
    // second mouse.
    send(motion(mouse_a, 10, 0));
    send(motion(mouse_b, 10, 0));
    EXPECT_EQ(cal.pass_failure, other_mouse);

    RawMouseMessage away = motion(mouse_a, 10, 0);
    // Lost focus and absolute motion are seen on the message itself, before the mouse is looked
    // at, and overwrite the failure already there.
    away.foreground = false;
    send(away);
    EXPECT_EQ(cal.pass_failure, focus_lost);

    RawMouseMessage tablet = motion(mouse_a, 10, 0);
    tablet.absolute = true;
    send(tablet);
    EXPECT_EQ(cal.pass_failure, absolute_motion);

    // A failure stops all accumulation, and a sample-level one no longer lands.
    const double path = cal.path_length;
    send(motion(mouse_b, 10, 0));
    EXPECT_EQ(cal.pass_failure, absolute_motion);
    EXPECT_EQ(cal.path_length, path);
}

TEST_F(RawInput, UnidentifiedMouseFailsThePassAndIsTriedAgain) {
    live = test::build_image({.profiles = {{}}, .devices = {{.id = u"HID\\VID_1&PID_A"}}});
    ids.erase(mouse_a);
    send(motion(mouse_a, 10, 0));
    EXPECT_EQ(cal.pass_failure, unidentified);
    send(motion(mouse_a, 10, 0));
    // A failed lookup is not kept, and it is repeated even though the pass has already failed.
    EXPECT_EQ(identified, 2);
    EXPECT_TRUE(devices.empty());
}

TEST_F(RawInput, DisabledMouseFailsThePassAndIsLookedUpAgain) {
    live = test::build_image(
        {.profiles = {{}}, .devices = {{.id = u"HID\\VID_1&PID_A", .config = {.disabled = true}}}});
    send(motion(mouse_a, 10, 0));
    EXPECT_EQ(cal.pass_failure, disabled_mouse);
    send(motion(mouse_a, 10, 0));
    // The disabled state is not cached either: the mouse is identified again for the second
    // message.
    EXPECT_EQ(identified, 2);
    EXPECT_EQ(cal.path_length, 0);
    EXPECT_FALSE(source);
}

TEST_F(RawInput, MouseOnAnotherProfileFailsAndIsNotTheSource) {
    live = test::build_image({.profiles = {{}, {.name = u"second"}},
                              .devices = {{.id = u"HID\\VID_1&PID_A", .profile = u"second"}}});
    send(motion(mouse_a, 10, 0));
    EXPECT_EQ(cal.pass_failure, other_profile);
    EXPECT_FALSE(source);
    ASSERT_TRUE(cal.refused);
    // The refused mouse is recorded with its own profile, 1, although it does not become the
    // source.
    EXPECT_EQ(*cal.refused, (MouseInfo{.id = "HID\\VID_1&PID_A",
                                       .name = "",
                                       .device_index = 0,
                                       .profile_index = 1,
                                       .unprocessed = false}));

    cal = armed();
    // With the profile of the mouse selected, the same motion is accepted and the source is filled
    // in.
    slot = 1;
    send(motion(mouse_a, 10, 0));
    EXPECT_FALSE(cal.pass_failure);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->profile_index, 1u);
}

TEST_F(RawInput, ALongPassKeepsABoundedTraceFromStartToEnd) {
    constexpr int motions = 1000;
    // Each motion is one count to the right, so the x of a trace point is also the number of
    // motions up to it.
    for (int i = 0; i < motions; ++i) {
        send(motion(mouse_a, 1, 0));
    }
    ASSERT_LE(cal.trace.size(), trace_limit);
    // Thinning must keep at least half of the limit, and the first and last points must lie within
    // one stride of the ends of the motion.
    EXPECT_GE(cal.trace.size(), trace_limit / 2);
    EXPECT_LE(cal.trace.front().x, static_cast<double>(cal.trace_stride));
    EXPECT_GT(cal.trace.back().x, motions - static_cast<double>(cal.trace_stride));
    EXPECT_TRUE(std::ranges::is_sorted(cal.trace, {}, &TracePoint::x));
    ASSERT_TRUE(cal.moving);
    EXPECT_TRUE(cal.moving->unprocessed) << "no driver: the mouse is unprocessed";
}

TEST_F(RawInput, ProfileThatChangesDirectionFailsButStillNamesTheSource) {
    struct Case {
        const char* name;
        std::size_t offset;
        double value;
    };
    const Case cases[] = {
        {"snap", prof::snap, 10},
        {"zero output dpi", prof::output_dpi, 0},
        {"negative y/x ratio", prof::yx_ratio, -1},
    };
    for (const Case& c : cases) {
        live = test::build_image({.profiles = {{.edit = test::set_f64(c.offset, c.value)}}});
        cal = armed();
        source.reset();
        // Each case replaces the image, so nothing kept for the handle under the previous one may
        // be used again.
        devices.clear();
        send(motion(mouse_a, 10, 0));
        EXPECT_EQ(cal.pass_failure, changes_direction) << c.name;
        // The mouse is on the right profile, so it is recorded even though the pass fails, unlike
        // a disabled mouse or one on another profile.
        ASSERT_TRUE(source) << c.name;
        EXPECT_FALSE(source->suitable) << c.name;
    }

    // Original counts are read from extra, so it no longer matters what the profile does to the
    // motion: the low half, 7, is added instead of the reported 10.
    live = test::build_image({.profiles = {{.edit = test::set_flag(prof::whole, false)}},
                              .defaults = {.original = true}});
    cal = armed();
    devices.clear();
    send(motion(mouse_a, 10, 0, 0x00000007));
    EXPECT_FALSE(cal.pass_failure) << "original counts make a separate-axes profile usable";
    EXPECT_EQ(cal.sum_x, 7);
}

TEST_F(RawInput, ASecondMouseFailsLaterPassesOfTheSeriesToo) {
    live = test::images::default_config();
    // Set as if an earlier pass had been accepted with this mouse. The very first motion of
    // another mouse then fails the pass, and that mouse is not taken as the mouse of the pass.
    cal.series_mouse = mouse_a;
    send(motion(mouse_b, 10, 0));
    EXPECT_EQ(cal.pass_failure, other_mouse);
    EXPECT_FALSE(cal.pass_mouse);
}

}  // namespace
}  // namespace kelvane::calibration
