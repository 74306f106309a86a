// The calibration operations against the real glissor-sim process in a
// private runtime folder.

#include "calibration/operations.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "driver/device.hpp"
#include "engine/bytes.hpp"
#include "engine/profile_record.hpp"
#include "json/json.hpp"
#include "support/child_process.hpp"
#include "support/driver_fixture.hpp"
#include "support/image_builder.hpp"
#include "wire/decode.hpp"

namespace kelvane::calibration {
namespace {

using test::run_sim;
using test::SimProcess;

constexpr const char* driver_changed =
    "Состояние драйвера изменилось. Обновите подключение и начните калибровку заново.";

// The parse result is dereferenced unchecked, so pass well-formed JSON only.
json::Json json(std::string_view text) {
    return *json::parse_json(text);
}

// Holds the state that an editor session keeps between calls. Tests set live and status as an
// earlier read would have left them, call start, and then look at cal_slot and calibration, which
// cal_start changes in place.
class CalibrationOperations : public test::DriverFixture {
  protected:
    // What an init would have read.
    static std::optional<driver::ConfigImage> read_driver() {
        auto opened = driver::open_driver();
        // Opening can fail, or succeed without finding a device; for these tests both are
        // failures.
        if (!opened || !*opened) {
            ADD_FAILURE() << "device not opened";
            return std::nullopt;
        }
        auto image = driver::read_image(**opened);
        EXPECT_TRUE(image) << image.error();
        return image ? std::optional(*image) : std::nullopt;
    }

    // Another program writes a changed image.
    void change_from_outside() {
        // One changed field is enough to make the image differ from the one read before.
        const auto turned = [](bytes::Bytes profile) {
            bytes::store<double>(profile, layout::profile::rotation, 3);
        };
        const std::string path =
            file("other.bin", test::build_image({.profiles = {{.edit = turned}}}));
        // A failed ASSERT leaves only this helper. The calling test goes on, with the failure
        // recorded.
        const auto written = run_sim({"write", path});
        ASSERT_EQ(written.exit_code, 0) << written.err;
    }

    // As the operation table runs it: the arguments decoded, then the start.
    kelvane::Status start(std::string_view args) {
        // A decoding error comes back as the error of start, so tests can check wrongly typed
        // arguments the same way as refused ones.
        const auto decoded = wire::decode_args<wire::Start>(json(args));
        if (!decoded) {
            return failure(decoded.error());
        }
        return cal_start(
            *decoded,
            Session{
                .live = live, .status = status, .cal_slot = cal_slot, .calibration = calibration});
    }

    std::optional<driver::ConfigImage> live;
    std::optional<wire::DriverStatus> status;
    std::uint64_t cal_slot = 0;
    CalibrationState calibration;
};

TEST_F(CalibrationOperations, StartWithoutDriverWorksOnTheDefaultProfile) {
    status = wire::DriverStatus{wire::StatusKind::missing, "…"};
    // Without a driver there is only the default profile in slot 0. Slot 1 is well-formed but does
    // not exist, while the string "0" below already fails in decoding.
    EXPECT_EQ(start(R"({"slot":1})").error(),
              "Профиль больше не доступен. Обновите данные драйвера.");
    EXPECT_EQ(start(R"({"slot":"0"})").error(),
              "Проверьте значения полей. Введите число для каждого параметра.");
    EXPECT_FALSE(calibration.pass_active);

    ASSERT_TRUE(start(R"({"slot":0})"));
    EXPECT_TRUE(calibration.pass_active);
    EXPECT_EQ(cal_slot, 0u);
}

TEST_F(CalibrationOperations, StartAfterAnErrorStatusIsRefusedEvenWhenTheDriverWorks) {
    serve();
    live = read_driver();
    // The simulator is running and an image was read, so the recorded status alone must cause the
    // refusal.
    status = wire::DriverStatus{wire::StatusKind::error,
                                "Драйвер занят. Закройте другой редактор и обновите подключение."};
    EXPECT_EQ(start(R"({"slot":0})").error(),
              "Для калибровки нужно восстановить связь с драйвером.");
    EXPECT_FALSE(calibration.pass_active);
}

TEST_F(CalibrationOperations, RefusedStartChangesNothing) {
    serve();
    live = read_driver();
    // Five angles are a full series. The 7 in cal_slot differs from the requested slot 0, so a
    // slot stored before the refusal would show.
    calibration.angles = {1, 2, 3, 4, 5};
    cal_slot = 7;
    EXPECT_EQ(start(R"({"slot":0})").error(), "Серия завершена. Начните новую калибровку.");
    EXPECT_FALSE(calibration.pass_active);
    EXPECT_EQ(cal_slot, 7u);
}

TEST_F(CalibrationOperations, DriverMustStillHoldWhatWasRead) {
    // Present while nothing was read.
    serve();
    // A driver that appears where none was read counts as a change too.
    EXPECT_EQ(check_driver_unchanged(std::nullopt).error(), driver_changed);
    live = read_driver();
    EXPECT_TRUE(check_driver_unchanged(live));

    // Busy: the opening failure's own text is not shown.
    {
        SimProcess holder({"hold", "30"});
        // Waiting for this line makes sure the other process holds the device before the check
        // runs.
        ASSERT_EQ(holder.read_line().value_or(""), "glissor-sim: holding the device");
        EXPECT_EQ(check_driver_unchanged(live).error(), driver_changed);
    }

    // Gone while something was read.
    server_.reset();
    EXPECT_EQ(check_driver_unchanged(live).error(), driver_changed);
    // Nothing was read and nothing is there now: that is unchanged.
    EXPECT_TRUE(check_driver_unchanged(std::nullopt));
}

TEST_F(CalibrationOperations, ReadFailurePassesItsOwnText) {
    // The device opens but delivers a short header. Unlike a failed opening, a failed read keeps
    // its own message.
    serve({"--header-bytes", "39"});
    EXPECT_EQ(check_driver_unchanged(driver::default_image()).error(),
              "Драйвер вернул неполный заголовок.");
}

TEST_F(CalibrationOperations, EndAfterAnOutsideChangeAbortsThePass) {
    serve();
    live = read_driver();
    calibration.angles = {1};
    ASSERT_TRUE(start(R"({"slot":0})"));
    // One angle is already accepted, so this pass goes left and its sum is negative. The motion
    // itself would be accepted; only the changed driver stands in the way.
    calibration.sum_x = -300;
    calibration.path_length = 300;

    change_from_outside();
    EXPECT_EQ(cal_end(live, calibration).error(), driver_changed);
    EXPECT_FALSE(calibration.pass_active);
    EXPECT_EQ(calibration.angles, std::vector<double>{1});
    // The pass is no longer active, yet the driver error comes again: the driver is compared
    // before the pass is looked at.
    EXPECT_EQ(cal_end(live, calibration).error(), driver_changed);
}

TEST_F(CalibrationOperations, EndReportsTheSeries) {
    serve();
    live = read_driver();
    ASSERT_TRUE(start(R"({"slot":0})"));
    // The sums are set directly instead of sending mouse input. atan(30/300) is 5.71°, and with
    // one pass of five there is no correction or spread yet.
    calibration.sum_x = 300;
    calibration.sum_y = 30;
    calibration.path_length = 310;
    const auto series = cal_end(live, calibration);
    ASSERT_TRUE(series) << series.error();
    ASSERT_EQ(series->angles.size(), 1u);
    EXPECT_NEAR(series->angles[0], 5.71, 0.005);
    EXPECT_FALSE(series->correction);
    EXPECT_FALSE(series->spread);
}

TEST(CalSource, ReportsTheMeasuredMouse) {
    EXPECT_FALSE(cal_source(std::nullopt));
    // Device index -1 means that the mouse has no record of its own and uses the shared defaults.
    // needed is the opposite of suitable, and enabled follows original.
    const auto shared = cal_source(SourceRecord{.original = true, .device_index = -1});
    ASSERT_TRUE(shared);
    EXPECT_TRUE(shared->enabled);
    EXPECT_TRUE(shared->needed);
    EXPECT_TRUE(shared->shared);
    const auto own = cal_source(SourceRecord{.suitable = true, .device_index = 0});
    ASSERT_TRUE(own);
    EXPECT_FALSE(own->enabled);
    EXPECT_FALSE(own->needed);
    EXPECT_FALSE(own->shared);
}

}  // namespace
}  // namespace kelvane::calibration
