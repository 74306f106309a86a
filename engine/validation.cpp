/*
 * Applies an edit to a profile record so that it either succeeds whole or changes nothing. The
 * edit is first written into a local copy, and the rules then read that copy's bytes rather than
 * the edit. Failures go to one collector in a fixed order: the x axis, the y axis when whole is
 * off, then the profile-wide settings. Only a copy without failures gets its derived fields and
 * goes back to the caller.
 */
#include "engine/validation.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "engine/bytes.hpp"
#include "engine/derive_profile.hpp"
#include "engine/texts.hpp"

namespace kelvane::engine {
namespace {

namespace ax = layout::axis;
namespace pr = layout::profile;
using bytes::ConstBytes;
using bytes::load;

// Every rule is evaluated; the first failure's text is the one reported.
class Failures {
  public:
    // The count grows only on a failure, because && otherwise stops before the increment. The text
    // is kept as a view, so it must outlive this object; the texts passed here are literals.
    void check(bool failed, std::string_view text) {
        if (failed && count_++ == 0) {
            first_ = text;
        }
    }
    [[nodiscard]] bool any() const { return count_ > 0; }
    [[nodiscard]] std::string_view first() const { return first_; }

  private:
    int count_ = 0;
    std::string_view first_;
};

void write_axis(bytes::Bytes a, const AxisEdit& e) {
    using bytes::store;
    store_axis_settings(a, e);
    // Other modes skip this block, yet check_axis still tests whatever size the record holds.
    if (e.mode == Mode::lookup) {
        // Stored unclamped so that check_axis sees the real count: 600 is written as 600 and
        // refused, while the copy below stops at 514 values.
        store<std::int32_t>(a, ax::data_size, e.data_size);
        // A size outside the array is refused by the rules below; never copy past it.
        const auto n = static_cast<std::size_t>(
            std::clamp<std::int32_t>(e.data_size, 0, static_cast<std::int32_t>(ax::data_capacity)));
        for (std::size_t k = 0; k < n; ++k) {
            store<float>(a, ax::data + k * sizeof(float), e.data[k]);
        }
    }
}

void check_axis(ConstBytes a, Failures& f) {
    const auto mode = static_cast<Mode>(load<std::int32_t>(a, ax::mode));
    const auto cap_mode = static_cast<CapMode>(load<std::int32_t>(a, ax::cap_mode));
    const auto data_size = load<std::int32_t>(a, ax::data_size);
    const double offset = load<double>(a, ax::offset);
    const double output_offset = load<double>(a, ax::output_offset);
    const double cap_in = load<double>(a, ax::cap_in);
    const double cap_out = load<double>(a, ax::cap_out);
    const double smooth = load<double>(a, ax::smooth);
    // The jump's step needs both limits; classic and power only with both limits chosen.
    const bool limits_required =
        ((mode == Mode::classic || mode == Mode::power) && cap_mode == CapMode::both) ||
        mode == Mode::jump;

    if (mode == Mode::lookup) {
        // The size counts floats, two per point, so 3 is refused and 4, which is two points, is
        // the smallest accepted.
        f.check(data_size <= 3, texts::too_few_points);
        f.check(data_size >= 515, texts::too_many_points);
    } else {
        f.check(data_size >= 515 || data_size < 0, texts::data_size_too_large);
    }
    f.check(offset < 0, texts::negative_offset);
    f.check(output_offset < 0, texts::negative_offset);
    f.check(cap_in < 0, texts::negative_cap_in);
    // Zero is refused only where the limit is required: classic with cap_in 0 passes this rule
    // unless cap_mode is both.
    f.check(cap_in == 0 && limits_required, texts::zero_cap_in);
    f.check(cap_out < 0, texts::negative_cap_out);
    f.check(cap_out == 0 && limits_required, texts::zero_cap_out);
    // A cap of 0 skips the comparison. Classic with offset 10 and cap_in 5 fails, unless cap_mode
    // is output.
    f.check(mode == Mode::classic && cap_in > 0 && offset > cap_in && cap_mode != CapMode::output,
            texts::cap_below_offset);
    f.check(
        mode == Mode::power && cap_out > 0 && output_offset > cap_out && cap_mode != CapMode::input,
        texts::cap_below_offset);
    // The rules from here on ignore the mode, so these fields must be in range whichever mode is
    // chosen.
    f.check(load<double>(a, ax::acceleration) <= 0, texts::acceleration_not_positive);
    f.check(load<double>(a, ax::scale) <= 0, texts::scale_not_positive);
    f.check(load<double>(a, ax::gamma) <= 0, texts::gamma_not_positive);
    f.check(load<double>(a, ax::decay) <= 0, texts::decay_not_positive);
    f.check(load<double>(a, ax::motivity) <= 1, texts::motivity_too_small);
    f.check(load<double>(a, ax::exponent) <= 1, texts::exponent_too_small);
    f.check(load<double>(a, ax::power) <= 0, texts::power_not_positive);
    f.check(load<double>(a, ax::limit) <= 0, texts::limit_not_positive);
    f.check(load<double>(a, ax::sync) <= 0, texts::sync_not_positive);
    f.check(smooth < 0 || smooth > 1, texts::smooth_out_of_range);
}

void check_profile(ConstBytes p, Failures& f) {
    const double min_speed = load<double>(p, pr::min_speed);
    const double max_speed = load<double>(p, pr::max_speed);
    const double snap = load<double>(p, pr::snap);
    // A name counts as empty when its first UTF-16 unit is 0.
    f.check(load<std::uint16_t>(p, pr::name) == 0, texts::empty_name);
    f.check(max_speed < 0, texts::negative_speed_cap);
    f.check(!(max_speed < 0) && min_speed > max_speed, texts::speed_caps_reversed);
    f.check(snap < 0 || snap > 45, texts::snap_out_of_range);
    f.check(load<double>(p, pr::output_dpi) == 0, texts::zero_dpi);
    f.check(load<double>(p, pr::yx_ratio) == 0, texts::zero_yx_ratio);
    f.check(
        load<double>(p, pr::domain_weights) <= 0 || load<double>(p, pr::domain_weights + 8) <= 0,
        texts::domain_weights_not_positive);
    f.check(
        load<double>(p, pr::negative_x_ratio) <= 0 || load<double>(p, pr::negative_y_ratio) <= 0,
        texts::dpi_ratio_not_positive);
    f.check(load<double>(p, pr::lp_norm) <= 0, texts::lp_norm_not_positive);
    f.check(load<double>(p, pr::range_weights) < 0 || load<double>(p, pr::range_weights + 8) < 0,
            texts::negative_range_weights);
}

}  // namespace

// The profile span must hold at least layout::profile_size bytes, since that many are read and, on
// success, written back.
Status edit_to_profile(std::span<std::uint8_t> profile, const EditRecord& edit) {
    std::array<std::uint8_t, layout::profile_size> copy{};
    std::copy_n(profile.begin(), copy.size(), copy.begin());
    const auto x = std::span(copy).subspan(pr::x, ax::size);
    const auto y = std::span(copy).subspan(pr::y, ax::size);

    write_axis(x, edit.x);
    write_axis(y, edit.y);
    store_profile_settings(copy, edit);

    Failures failures;
    check_axis(x, failures);
    // With whole on, the y axis is still written but not checked, so a value there that breaks a
    // rule does not block the edit.
    if (!edit.whole) {
        check_axis(y, failures);
    }
    check_profile(copy, failures);
    if (failures.any()) {
        return failure(std::string(failures.first()));
    }

    // Runs after the rules, so that derived fields come from accepted settings, and before the
    // copy back, so that the caller's record receives both together.
    derive_profile(copy);
    std::copy(copy.begin(), copy.end(), profile.begin());
    return {};
}

}  // namespace kelvane::engine
