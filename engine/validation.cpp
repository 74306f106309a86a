#include "engine/validation.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "engine/bytes.hpp"
#include "engine/pipeline.hpp"

namespace kelvane::engine {
namespace {

namespace ax = layout::axis;
namespace pr = layout::profile;
using bytes::ConstBytes;
using bytes::load;

constexpr std::int32_t lookup_mode = 5;

// Every rule is evaluated; the first failure's text is the one reported.
class Failures {
  public:
    void check(bool failed, const char* text) {
        if (failed && count_++ == 0) {
            first_ = text;
        }
    }
    [[nodiscard]] bool any() const { return count_ > 0; }
    [[nodiscard]] const char* first() const { return first_; }

  private:
    int count_ = 0;
    const char* first_ = "";
};

void write_axis(bytes::Bytes a, const AxisEdit& e) {
    using bytes::store;
    store<std::int32_t>(a, ax::mode, e.mode);
    bytes::store_flag(a, ax::gain, e.gain);
    store<std::int32_t>(a, ax::cap_mode, e.cap_mode);
    store<double>(a, ax::offset, e.offset);
    store<double>(a, ax::output_offset, e.output_offset);
    store<double>(a, ax::acceleration, e.acceleration);
    store<double>(a, ax::decay, e.decay);
    store<double>(a, ax::gamma, e.gamma);
    store<double>(a, ax::motivity, e.motivity);
    store<double>(a, ax::exponent, e.exponent);
    store<double>(a, ax::scale, e.scale);
    store<double>(a, ax::power, e.power);
    store<double>(a, ax::limit, e.limit);
    store<double>(a, ax::sync, e.sync);
    store<double>(a, ax::smooth, e.smooth);
    store<double>(a, ax::cap_in, e.cap_in);
    store<double>(a, ax::cap_out, e.cap_out);
    if (e.mode == lookup_mode) {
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
    const auto mode = load<std::int32_t>(a, ax::mode);
    const auto cap_mode = load<std::int32_t>(a, ax::cap_mode);
    const auto data_size = load<std::int32_t>(a, ax::data_size);
    const double offset = load<double>(a, ax::offset);
    const double output_offset = load<double>(a, ax::output_offset);
    const double cap_in = load<double>(a, ax::cap_in);
    const double cap_out = load<double>(a, ax::cap_out);
    const double smooth = load<double>(a, ax::smooth);
    // The jump's step needs both limits; classic and power only with both limits chosen.
    const bool limits_required = ((mode == 0 || mode == 4) && cap_mode == 0) || mode == 1;

    if (mode == lookup_mode) {
        f.check(data_size <= 3, "lookup mode requires at least 2 points");
        f.check(data_size >= 515, "too many data points (max=257)");
    } else {
        f.check(data_size >= 515 || data_size < 0, "data size > max");
    }
    f.check(offset < 0, "offset can not be negative");
    f.check(output_offset < 0, "offset can not be negative");
    f.check(cap_in < 0, "cap (input) can not be negative");
    f.check(cap_in == 0 && limits_required, "cap (input) can not be 0");
    f.check(cap_out < 0, "cap (output) can not be negative");
    f.check(cap_out == 0 && limits_required, "cap (output) can not be 0");
    f.check(mode == 0 && cap_in > 0 && offset > cap_in && cap_mode != 2, "cap < offset");
    f.check(mode == 4 && cap_out > 0 && output_offset > cap_out && cap_mode != 1, "cap < offset");
    f.check(load<double>(a, ax::acceleration) <= 0, "acceleration must be positive");
    f.check(load<double>(a, ax::scale) <= 0, "scale must be positive");
    f.check(load<double>(a, ax::gamma) <= 0, "gamma must be positive");
    f.check(load<double>(a, ax::decay) <= 0, "decay rate must be positive");
    f.check(load<double>(a, ax::motivity) <= 1, "motivity must be greater than 1");
    f.check(load<double>(a, ax::exponent) <= 1, "exponent must be greater than 1");
    f.check(load<double>(a, ax::power) <= 0, "exponent must be positive");
    f.check(load<double>(a, ax::limit) <= 0, "limit must be positive");
    f.check(load<double>(a, ax::sync) <= 0, "synchronous speed must be positive");
    f.check(smooth < 0 || smooth > 1, "smooth must be between 0 and 1");
}

void check_profile(ConstBytes p, Failures& f) {
    const double min_speed = load<double>(p, pr::min_speed);
    const double max_speed = load<double>(p, pr::max_speed);
    const double snap = load<double>(p, pr::snap);
    f.check(load<std::uint16_t>(p, pr::name) == 0, "profile name can not be empty");
    f.check(max_speed < 0, "speed cap is negative");
    f.check(!(max_speed < 0) && min_speed > max_speed, "max speed is less than min speed");
    f.check(snap < 0 || snap > 45, "snap angle must be between 0 and 45 degrees");
    f.check(load<double>(p, pr::output_dpi) == 0, "output DPI is 0");
    f.check(load<double>(p, pr::yx_ratio) == 0, "Y/X output DPI ratio is 0");
    f.check(
        load<double>(p, pr::domain_weights) <= 0 || load<double>(p, pr::domain_weights + 8) <= 0,
        "domain weights must be positive");
    f.check(
        load<double>(p, pr::negative_x_ratio) <= 0 || load<double>(p, pr::negative_y_ratio) <= 0,
        "output DPI ratio must be positive");
    f.check(load<double>(p, pr::lp_norm) <= 0, "Lp norm must be positive (default=2)");
    f.check(load<double>(p, pr::range_weights) < 0 || load<double>(p, pr::range_weights + 8) < 0,
            "range weights must be positive");
}

}  // namespace

Status edit_to_profile(std::span<std::uint8_t> profile, const EditRecord& edit) {
    std::array<std::uint8_t, layout::profile_size> copy{};
    std::copy_n(profile.begin(), copy.size(), copy.begin());
    const auto x = std::span(copy).subspan(pr::x, ax::size);
    const auto y = std::span(copy).subspan(pr::y, ax::size);

    write_axis(x, edit.x);
    write_axis(y, edit.y);
    bytes::store<double>(copy, pr::output_dpi, edit.sensitivity * 1000);
    bytes::store<double>(copy, pr::yx_ratio, edit.ratio);
    bytes::store<double>(copy, pr::rotation, edit.rotation);
    bytes::store<double>(copy, pr::snap, edit.snap);
    bytes::store_flag(copy, pr::whole, edit.whole);

    Failures failures;
    check_axis(x, failures);
    if (!edit.whole) {
        check_axis(y, failures);
    }
    check_profile(copy, failures);
    if (failures.any()) {
        return failure(failures.first());
    }

    derive_profile(copy);
    std::copy(copy.begin(), copy.end(), profile.begin());
    return {};
}

}  // namespace kelvane::engine
