#pragma once

// Time smoothing of one pipeline: how the two components become one speed,
// and the input, multiplier and output stages with their x and y copies.

#include <array>
#include <cstddef>
#include <limits>

namespace kelvane::engine {

enum class Distance { separate, euclidean, maximum, lp };

// Which copy of a stage to run: x also serves the combined speed.
enum class Component : std::size_t { x = 0, y = 1 };

struct FilterSettings {
    bool whole = true;
    double lp_norm = 2;
    double input_smooth = 0;  // half-lives in ms; 0 or less switches a stage off
    double scale_smooth = 0;
    double output_smooth = 0;
};

class SpeedFilter {
  public:
    explicit SpeedFilter(const FilterSettings& settings);

    [[nodiscard]] Distance distance() const { return distance_; }
    [[nodiscard]] double lp_norm() const { return lp_norm_; }
    [[nodiscard]] bool output_on() const { return output_.on; }

    // Each stage returns its smoothed value, or z itself when it is off.
    double input(Component c, double z, double t);
    double multiplier(Component c, double z, double t);
    double output(Component c, double z, double t);

  private:
    // Two halves, each a level with a trend.
    struct TrendCopy {
        std::array<double, 2> level{};
        std::array<double, 2> trend{};
    };
    struct TrendStage {
        bool on = false;
        std::array<double, 2> alpha{};
        std::array<double, 2> beta{};
        std::array<TrendCopy, 2> copies{};
        // alpha^t and beta^t of the last interval seen; reports mostly repeat it.
        double last_t = std::numeric_limits<double>::quiet_NaN();
        std::array<double, 2> alpha_t{};
        std::array<double, 2> beta_t{};
    };
    // Two halves, each a level without trend.
    struct LevelStage {
        bool on = false;
        std::array<double, 2> alpha{};
        std::array<std::array<double, 2>, 2> levels{};
        double last_t = std::numeric_limits<double>::quiet_NaN();
        std::array<double, 2> alpha_t{};
    };

    static double run(TrendStage& stage, Component c, double z, double t);
    static double run(LevelStage& stage, Component c, double z, double t);

    Distance distance_;
    double lp_norm_;
    TrendStage input_;
    LevelStage multiplier_;
    TrendStage output_;
};

}  // namespace kelvane::engine
