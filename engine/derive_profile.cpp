/*
 * Computes the values and flags that Pipeline reads from a profile record, so it has to run again
 * after a setting changes and before a Pipeline is built from the record. The curve states come
 * first, then the rotation and the flags that let the pipeline skip steps.
 */
#include <cmath>

#include "engine/bytes.hpp"
#include "engine/curve.hpp"
#include "engine/derive_profile.hpp"
#include "engine/profile_record.hpp"

namespace kelvane::engine {

void derive_profile(std::span<std::uint8_t> p) {
    namespace pr = layout::profile;
    using bytes::load;
    using bytes::store_flag;

    // The axis is passed writable because the synchronous gain form stores its table in it.
    prepare_curve(p.subspan(pr::x, layout::axis::size),
                  p.subspan(pr::x_curve, pr::curve_state_size));
    prepare_curve(p.subspan(pr::y, layout::axis::size),
                  p.subspan(pr::y_curve, pr::curve_state_size));

    const double rotation = load<double>(p, pr::rotation);
    const double r = 3.141592653589793 * rotation / 180;
    bytes::store<double>(p, pr::rotation_cos, std::cos(r));
    bytes::store<double>(p, pr::rotation_sin, std::sin(r));

    // Not-equal tests hold for a NaN; <= and > do not.
    const double min_speed = load<double>(p, pr::min_speed);
    const double max_speed = load<double>(p, pr::max_speed);
    const bool snap_on = load<double>(p, pr::snap) != 0;
    // Blending needs one combined speed and differing x and y range weights.
    const bool blend_on =
        bytes::load_flag(p, pr::whole) &&
        load<double>(p, pr::range_weights) != load<double>(p, pr::range_weights + 8);
    store_flag(p, pr::rotate_on, rotation != 0);
    // Snapping and blending both need the motion's angle.
    store_flag(p, pr::angle_on, snap_on || blend_on);
    store_flag(p, pr::snap_on, snap_on);
    // A NaN limit, a maximum of 0 or less, or a minimum above the maximum turns the clamp off.
    store_flag(p, pr::clamp_on, min_speed <= max_speed && max_speed > 0);
    store_flag(p, pr::blend_on, blend_on);
    store_flag(p, pr::negative_x_on, load<double>(p, pr::negative_x_ratio) != 1);
    store_flag(p, pr::negative_y_on, load<double>(p, pr::negative_y_ratio) != 1);
    p[pr::negative_y_on + 1] = 0;  // reserved
}

}  // namespace kelvane::engine
