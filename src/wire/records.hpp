#pragma once

// The editor model and the argument records the page sends: one driver
// profile as the page edits it (`Edit`, two `Axis`), one mouse's settings
// (`Device`), a named edit (`Preset`) and the request envelope (`Call`).

#include <cstdint>
#include <string>
#include <vector>

#include "driver/config_image.hpp"
#include "wire/json.hpp"

namespace kelvane::wire {

// One lookup-table point: input speed, then output value.
struct Point {
    float input = 0;
    float output = 0;

    friend bool operator==(const Point&, const Point&) = default;
};

// The fourteen numeric curve parameters, written flat into the axis object.
struct Params {
    double offset = 0;
    double output_offset = 0;
    double acceleration = 0.005;
    double decay = 0.1;
    double gamma = 1;
    double motivity = 1.5;
    double exponent = 2;
    double scale = 1;
    double power = 0.05;
    double limit = 1.5;
    double sync = 5;
    double smooth = 0.5;
    double cap_in = 15;
    double cap_out = 1.5;

    friend bool operator==(const Params&, const Params&) = default;
};

// Curve modes, numbered as the driver numbers them.
namespace mode {
inline constexpr std::int32_t classic = 0;
inline constexpr std::int32_t jump = 1;
inline constexpr std::int32_t natural = 2;
inline constexpr std::int32_t synchronous = 3;
inline constexpr std::int32_t power = 4;
inline constexpr std::int32_t lookup = 5;
inline constexpr std::int32_t none = 6;
}  // namespace mode

// The default member values are the driver's default axis.
struct Axis {
    std::int32_t mode = mode::none;
    bool gain = true;
    std::int32_t cap_mode = 2;  // 0 both limits, 1 input limit, 2 output limit
    std::vector<Point> points;
    Params params;

    friend bool operator==(const Axis&, const Axis&) = default;
};

// The default member values are the driver's default profile.
struct Edit {
    Axis x;
    Axis y;
    double sensitivity = 1;  // output DPI / 1000
    double ratio = 1;        // Y/X output ratio
    double rotation = 0;     // degrees
    double snap = 0;         // degrees
    bool whole = true;

    friend bool operator==(const Edit&, const Edit&) = default;
};

using Device = driver::Device;

struct Preset {
    std::string name;
    Edit edit;

    friend bool operator==(const Preset&, const Preset&) = default;
};

// Arguments of apply, curve and response_curve.
struct EditorArgs {
    std::uint64_t slot = 0;
    Edit edit;
    bool vertical = false;
    double range = 50;
};

// Arguments of device_apply: index -1 is the driver's default settings.
struct DeviceArgs {
    std::int32_t index = -1;
    Device config;
};

// Arguments of cal_start.
struct Start {
    std::uint64_t slot = 0;
};

// Arguments of raw_mode.
struct Raw {
    bool enabled = false;
};

// The request envelope; `args` is null when the page left it out.
struct Call {
    std::uint32_t id = 0;
    std::string op;
    Json args;
};

}  // namespace kelvane::wire
