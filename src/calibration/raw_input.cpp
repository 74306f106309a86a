/*
 * Turns raw mouse messages into sensor motion for the armed pass. take_raw_input filters a
 * message, resolve finds how the driver treats that mouse, and take_sample checks that the mouse
 * may count, has sensor_counts undo the driver's processing and adds the result to the running
 * sums. A problem is not returned: it is stored as pass_failure, and the pass stays active but
 * takes no further motion until it is ended, when end_pass reports the text.
 */
#include "calibration/raw_input.hpp"
#include "calibration/texts.hpp"

#include <cmath>
#include <string_view>
#include <utility>

#include "text/utf8.hpp"

namespace kelvane::calibration {
namespace {

constexpr double radians_per_degree = 0.017453292519943295;

// The driver's device identifiers are UTF-16; a malformed sequence becomes
// U+FFFD, which no stored identifier holds.
std::u16string utf16_from_utf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t code = 0;
        // Smallest code point that needs this length. It rejects overlong forms: C1 81 decodes to
        // 0x41, below the 0x80 a two-byte sequence must reach.
        char32_t min = 0;
        if (lead < 0x80) {
            length = 1;
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1F;
            min = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0F;
            min = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07;
            min = 0x10000;
        }
        bool valid = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        valid = valid && code >= min && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (!valid) {
            out.push_back(u'\uFFFD');
            // Only the lead byte is skipped, so decoding resumes at the very next byte. A text cut
            // off after E2 82 yields two U+FFFD, one for each byte.
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            // Splits the code into a surrogate pair: U+1F600 leaves 0xF600, whose upper bits give
            // D83D and lower ten bits DE00.
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        i += length;
    }
    return out;
}

SourceRecord from_match(const driver::DeviceMatch& match) {
    return SourceRecord{
        .rotation = match.rotation,
        .yx_ratio = match.yx_ratio,
        .negative_x_ratio = match.negative_x_ratio,
        .negative_y_ratio = match.negative_y_ratio,
        .unprocessed = match.disabled,
        .original = match.original,
        .suitable = match.suitable,
        .profile_index = match.profile_index,
        .device_index = match.device_index,
        .id = {},
        .name = {},
    };
}

// The driver's treatment of the mouse, or nothing when it cannot count (the
// reason is then recorded as the pass failure).
std::optional<SourceRecord> resolve(MouseHandle handle, const IdentifyMouse& identify,
                                    const Intake& state, RawDevices& raw_devices) {
    // A known handle gets the record as first resolved, even if the configuration has changed
    // since. Entries are not removed here, so keeping the map in step with `live` is up to its
    // owner.
    if (const auto known = raw_devices.find(handle); known != raw_devices.end()) {
        return known->second;
    }
    SourceRecord record;
    if (!state.live) {
        // Without a configuration the driver processes nothing.
        record.unprocessed = true;
    } else {
        const driver::ConfigImage& image = *state.live;
        const driver::RecordCounts counts = driver::read_counts(image);
        std::u16string id;
        std::string shown_id;
        // The identifier serves only to match device records; without any, a mouse that cannot be
        // identified still counts.
        if (counts.device_count > 0) {
            const Result<std::string> identified = identify(handle);
            if (!identified) {
                state.calibration.pass_failure = texts::unidentified;
                return std::nullopt;
            }
            id = utf16_from_utf8(*identified);
            shown_id = text::valid_utf8(*identified);
        }
        if (counts.profile_count == 0) {
            // No profile to apply: the driver passes the motion on unchanged.
            record.unprocessed = true;
        } else {
            record = from_match(driver::find_device(image, id));
            record.id = std::move(shown_id);
            if (record.device_index >= 0) {
                record.name =
                    text::utf8_from_utf16(driver::read_device(image, record.device_index).name);
            }
            // A mouse the driver's settings disable cannot count, unlike the two cases above where
            // there is nothing to apply. Returning before the emplace keeps failures out of the
            // map, so the next message tries again.
            if (record.unprocessed) {
                state.calibration.pass_failure = texts::disabled;
                return std::nullopt;
            }
        }
    }
    raw_devices.emplace(handle, record);
    return record;
}

void take_sample(const SourceRecord& mouse, const RawMouseMessage& message, const Intake& state) {
    CalibrationState& cal = state.calibration;
    if (cal.pass_failure || !cal.pass_active) {
        return;
    }
    // An unprocessed mouse is exempt: no profile touches its motion, so its profile index says
    // nothing about the measurement.
    if (!mouse.unprocessed && mouse.profile_index != state.cal_slot) {
        cal.pass_failure = texts::other_profile;
        // The page names the mouse and offers its profile beside the text.
        cal.refused = mouse_info(mouse);
        return;
    }
    // After the first accepted pass, the whole series is bound to that pass's mouse. Before that,
    // the first mouse to move in the current pass sets the reference.
    const std::optional<MouseHandle> reference =
        cal.series_mouse ? cal.series_mouse : cal.pass_mouse;
    if (reference && *reference != message.handle) {
        cal.pass_failure = texts::other_mouse;
        return;
    }
    cal.pass_mouse = message.handle;

    const std::optional<Counts> counts = sensor_counts(mouse, message.x, message.y, message.extra);
    if (!counts) {
        cal.pass_failure = texts::direction;
        return;
    }
    cal.sum_x += counts->x;
    cal.sum_y += counts->y;
    // Adds up the single lengths, which end_pass compares with the net motion to detect reversals:
    // (3, 4) followed by (-3, -4) gives a path of 10 but a net motion of 0.
    cal.path_length += std::hypot(counts->x, counts->y);
    extend_trace(cal);
}

}  // namespace

std::optional<Counts> sensor_counts(const SourceRecord& mouse, std::int32_t x, std::int32_t y,
                                    std::uint32_t extra) {
    if (mouse.unprocessed) {
        return Counts{static_cast<double>(x), static_cast<double>(y)};
    }
    // Tested before `suitable`, because the copied counts need no inversion: with this switch on,
    // even a mouse whose output cannot be turned back is measurable.
    if (mouse.original) {
        // The driver's copy: X in the low half, Y in the high half, both signed.
        const auto low = static_cast<std::int16_t>(extra & 0xFFFF);
        // An `extra` of 0xFFFE0003 gives X = 3 and Y = -2.
        const auto high = static_cast<std::int16_t>(extra >> 16);
        return Counts{static_cast<double>(low), static_cast<double>(high)};
    }
    if (!mouse.suitable) {
        return std::nullopt;
    }
    // Undo the driver's linear steps in reverse: the negative-direction
    // factors and the Y/X ratio, then the rotation.
    const double ux = x < 0 ? x / mouse.negative_x_ratio : static_cast<double>(x);
    // With a Y/X ratio of 2 and a negative-Y ratio of 0.5, a y of -4 becomes -2 and then -4.
    double uy = y / mouse.yx_ratio;
    if (y < 0) {
        uy /= mouse.negative_y_ratio;
    }
    const double theta = mouse.rotation * radians_per_degree;
    // Rotates by minus theta: at 90 degrees, (0, 5) turns back into (5, 0).
    return Counts{std::cos(theta) * ux + std::sin(theta) * uy,
                  std::cos(theta) * uy - std::sin(theta) * ux};
}

void take_raw_input(const RawMouseMessage& message, const IdentifyMouse& identify,
                    const Intake& state, RawDevices& raw_devices) {
    CalibrationState& cal = state.calibration;
    if (!message.raw_input || !cal.pass_active) {
        return;
    }
    if (!message.foreground) {
        cal.pass_failure = texts::focus_lost;
        return;
    }
    if (message.absolute) {
        cal.pass_failure = texts::absolute;
        return;
    }
    // `extra` is tested too, since a report with no movement in x and y may still carry original
    // counts.
    if ((message.x == 0 && message.y == 0 && message.extra == 0) || message.handle == 0) {
        return;
    }
    const std::optional<SourceRecord> mouse = resolve(message.handle, identify, state, raw_devices);
    if (!mouse) {
        return;
    }
    state.calibration.moving = mouse_info(*mouse);
    // Stored before the sample is judged, so a mouse that then fails for an unrecoverable
    // direction is still known to cal_source and raw_mode, and its original-counts switch can be
    // turned on.
    if (!mouse->unprocessed && mouse->profile_index == state.cal_slot) {
        state.source = *mouse;
    }
    take_sample(*mouse, message, state);
}

}  // namespace kelvane::calibration
