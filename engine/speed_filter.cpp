/*
 * Smooths values over time with pairs of running averages, one slower and one faster, and returns
 * the lower of the two. The constructor turns half-lives into decay bases; a later call raises
 * them to the elapsed time and updates the state of the chosen component. Results therefore depend
 * on earlier calls for that component.
 */
#include "engine/speed_filter.hpp"

#include <algorithm>
#include <cmath>

namespace kelvane::engine {
namespace {

// Fixed trend decay bases: 2^(-1/1.25) and 2^(-1/0.7), each with its second
// half 1 - sqrt(1 - beta1).
constexpr std::array<double, 2> input_trend{0.5743491774985174, 0.34758079235702866};
constexpr std::array<double, 2> output_trend{0.3714985722842371, 0.20721918053237254};

Distance distance_for(bool whole, double lp_norm) {
    if (!whole) {
        return Distance::separate;
    }
    if (lp_norm >= 16 || lp_norm <= 0) {
        return Distance::maximum;
    }
    if (lp_norm == 2) {
        return Distance::euclidean;
    }
    return Distance::lp;
}

// Level decay bases of a half-life h: 2^(-1/h) and 1 - sqrt(1 - that).
std::array<double, 2> level_bases(double h) {
    // For h = 1 this gives 0.5 and about 0.293; the smaller second base forgets sooner, so that
    // half follows a change faster.
    const double a1 = std::exp2(-1 / h);
    return {a1, 1 - std::sqrt(1 - a1)};
}

}  // namespace

SpeedFilter::SpeedFilter(const FilterSettings& settings)
    : distance_(distance_for(settings.whole, settings.lp_norm)), lp_norm_(settings.lp_norm) {
    if (settings.input_smooth > 0) {
        input_.on = true;
        input_.alpha = level_bases(settings.input_smooth);
        input_.beta = input_trend;
    }
    if (settings.scale_smooth > 0) {
        multiplier_.on = true;
        multiplier_.alpha = level_bases(settings.scale_smooth);
    }
    if (settings.output_smooth > 0) {
        output_.on = true;
        output_.alpha = level_bases(settings.output_smooth);
        output_.beta = output_trend;
    }
}

double SpeedFilter::input(Component c, double z, double t) {
    return input_.on ? run(input_, c, z, t) : z;
}

double SpeedFilter::multiplier(Component c, double z, double t) {
    return multiplier_.on ? run(multiplier_, c, z, t) : z;
}

double SpeedFilter::output(Component c, double z, double t) {
    return output_.on ? run(output_, c, z, t) : z;
}

double SpeedFilter::run(TrendStage& stage, Component c, double z, double t) {
    // last_t starts as NaN, which differs from any t, so the first call fills the powers. Both
    // components share them because they depend on t alone.
    if (t != stage.last_t) {
        for (std::size_t i = 0; i < 2; ++i) {
            stage.alpha_t[i] = std::pow(stage.alpha[i], t);
            stage.beta_t[i] = std::pow(stage.beta[i], t);
        }
        stage.last_t = t;
    }
    TrendCopy& copy = stage.copies[static_cast<std::size_t>(c)];
    std::array<double, 2> next{};
    for (std::size_t i = 0; i < 2; ++i) {
        const double level = copy.level[i];
        const double damped = 0.75 * copy.trend[i];
        const double predicted = damped * t + level;
        // The floor at 0 stops a falling trend from carrying the level below zero.
        next[i] = std::max((z - predicted) * (1 - stage.alpha_t[i]) + predicted, 0.0);
        // At t = 0 the powers are 1, so the level stays put and the trend only shrinks to three
        // quarters.
        const double slope = t > 0 ? (next[i] - level) / t : 0;
        copy.trend[i] = (slope - damped) * (1 - stage.beta_t[i]) + damped;
        copy.level[i] = next[i];
    }
    return std::min(next[0], next[1]);
}

double SpeedFilter::run(LevelStage& stage, Component c, double z, double t) {
    if (t != stage.last_t) {
        for (std::size_t i = 0; i < 2; ++i) {
            stage.alpha_t[i] = std::pow(stage.alpha[i], t);
        }
        stage.last_t = t;
    }
    auto& levels = stage.levels[static_cast<std::size_t>(c)];
    for (std::size_t i = 0; i < 2; ++i) {
        levels[i] = (z - levels[i]) * (1 - stage.alpha_t[i]) + levels[i];
    }
    // With h = 1 and t = 1, a step from 0 to 10 gives 5 and about 7.07, so 5; a step from 10 to 0
    // gives 5 and about 2.93, so 2.93. Rises are held back more than falls.
    return std::min(levels[0], levels[1]);
}

}  // namespace kelvane::engine
