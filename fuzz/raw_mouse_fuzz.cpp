// Fuzzing entry for raw mouse input during calibration: a configuration the
// mouse is measured under, then a sequence of window messages, pass starts,
// pass ends, aborts and resets. The intake and the pass analysis must never
// crash, and every series they report must be well formed.
//
// Input: 4 bytes of setup, then records of 14 bytes each.
//   setup[0]  bit 0: a configuration was read; bit 1: it has a device record;
//             bit 2: the record's "original" switch; bit 3: its "disabled"
//             switch; bit 4: the pass measures profile 1 instead of 0
//   setup[1]  rotation in degrees (signed)
//   setup[2]  Y/X ratio in 64ths above 1/4
//   setup[3]  angle snapping in degrees (0 to 45)
//   record    kind (bits 0-2: 0-3 a message, 4 start, 5 end, 6 abort,
//             7 reset; bit 3 raw input, bit 4 foreground, bit 5 absolute),
//             x i32, y i32, extra u32, mouse handle u8 (all little-endian)

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "calibration/pass_analysis.hpp"
#include "calibration/raw_input.hpp"
#include "checks.hpp"
#include "driver/config_image.hpp"
#include "engine/bytes.hpp"
#include "model/conversion.hpp"
#include "model/edit_checks.hpp"
#include "support/image_builder.hpp"

namespace {

using kelvane::fuzz::require;
namespace calibration = kelvane::calibration;
namespace driver = kelvane::driver;
namespace model = kelvane::model;
namespace wire = kelvane::wire;

constexpr std::size_t setup_size = 4;
constexpr std::size_t record_size = 14;
constexpr char16_t mouse_id[] = u"USB\\VID_046D&PID_C08B\\A1";

std::optional<driver::ConfigImage> configuration(const std::uint8_t* setup) {
    if ((setup[0] & 1) == 0) {
        return std::nullopt;
    }
    std::vector<kelvane::test::DeviceSpec> devices;
    if ((setup[0] & 2) != 0) {
        devices.push_back(
            {.name = u"Мышь",
             .id = mouse_id,
             .config = {.disabled = (setup[0] & 8) != 0, .original = (setup[0] & 4) != 0}});
    }
    const auto image = kelvane::test::build_image({.profiles = {{}, {}}, .devices = devices});
    auto preset = model::profile_to_preset(image, 0);
    if (!preset) {
        return image;
    }
    preset->edit.rotation = static_cast<std::int8_t>(setup[1]);
    preset->edit.ratio = 0.25 + setup[2] / 64.0;
    preset->edit.snap = setup[3] % 46;
    auto edited = model::apply_edit(image, 0, preset->edit);
    return edited ? *edited : image;
}

kelvane::Result<std::string> identify(calibration::MouseHandle handle) {
    switch (handle % 4) {
        case 0:
            return kelvane::failure("no identifier");
        case 1:
            return std::string("USB\\VID_046D&PID_C08B\\A1");
        case 2:
            return std::string("USB\\VID_1234&PID_0001\\B2");
        default:
            return std::string("\xff\xfe not UTF-8");
    }
}

void require_well_formed(const calibration::Series& series) {
    require(series.angles.size() <= calibration::series_length);
    for (const double angle : series.angles) {
        require(std::isfinite(angle));
    }
    require(series.correction.has_value() == series.spread.has_value());
    require(series.correction.has_value() == (series.angles.size() == calibration::series_length));
    if (series.correction) {
        require(std::isfinite(*series.correction) && std::isfinite(*series.spread));
        require(*series.spread >= 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < setup_size) {
        return 0;
    }
    const std::optional<driver::ConfigImage> live = configuration(data);
    std::optional<calibration::SourceRecord> source;
    calibration::CalibrationState state;
    calibration::RawDevices devices;
    const calibration::Intake intake{.live = live,
                                     .cal_slot = (data[0] & 16) != 0 ? 1U : 0U,
                                     .calibration = state,
                                     .source = source};

    for (std::size_t at = setup_size; at + record_size <= size; at += record_size) {
        const kelvane::bytes::ConstBytes record(data + at, record_size);
        const std::uint8_t kind = record[0];
        switch (kind & 7) {
            case 4:
                (void)calibration::start_pass(state);
                break;
            case 5:
                if (const auto series = calibration::end_pass(state)) {
                    require_well_formed(*series);
                }
                require(!state.pass_active);
                break;
            case 6:
                calibration::abort_pass(state);
                break;
            case 7:
                calibration::reset_series(state);
                devices.clear();
                break;
            default: {
                const calibration::RawMouseMessage message{
                    .raw_input = (kind & 8) != 0,
                    .foreground = (kind & 16) != 0,
                    .absolute = (kind & 32) != 0,
                    .x = kelvane::bytes::load<std::int32_t>(record, 1),
                    .y = kelvane::bytes::load<std::int32_t>(record, 5),
                    .extra = kelvane::bytes::load<std::uint32_t>(record, 9),
                    .handle = record[13],
                };
                calibration::take_raw_input(message, identify, intake, devices);
                if (source) {
                    (void)calibration::sensor_counts(*source, message.x, message.y, message.extra);
                }
            }
        }
        require(state.angles.size() <= calibration::series_length);
    }
    return 0;
}
