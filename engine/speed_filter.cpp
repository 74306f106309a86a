#include "engine/speed_filter.hpp"

namespace kelvane::engine {

SpeedFilter::SpeedFilter(const FilterSettings& settings)
    : distance_(Distance::separate), lp_norm_(settings.lp_norm) {}

double SpeedFilter::input(Component, double z, double) {
    return z;
}
double SpeedFilter::multiplier(Component, double z, double) {
    return z;
}
double SpeedFilter::output(Component, double z, double) {
    return z;
}

}  // namespace kelvane::engine
