#pragma once

// The editor model and the argument records the page sends: one driver
// profile as the page edits it (`Edit`, two `Axis`), one mouse's settings
// (`Device`), a named edit (`Preset`) and the request envelope (`Call`).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/config_image.hpp"
#include "engine/edit_fields.hpp"
#include "json/json.hpp"

namespace kelvane::wire {

// One lookup-table point: input speed, then output value.
struct Point {
    float input = 0;
    float output = 0;

    friend bool operator==(const Point&, const Point&) = default;
};

using Params = engine::Params;
using Mode = engine::Mode;

// The settings' defaults are the driver's default axis.
struct Axis : engine::AxisSettings {
    std::vector<Point> points;

    friend bool operator==(const Axis&, const Axis&) = default;
};

// The settings' defaults are the driver's default profile.
struct Edit : engine::ProfileSettings {
    Axis x;
    Axis y;

    friend bool operator==(const Edit&, const Edit&) = default;
};

using Device = driver::Device;

struct Preset {
    std::string name;
    Edit edit;

    friend bool operator==(const Preset&, const Preset&) = default;
};

// Arguments of save: a Preset and, when the page knows it, the name of the
// driver profile the edit came from.
struct SaveArgs {
    std::string name;
    Edit edit;
    std::optional<std::string> profile;
};

// Arguments of rename: a saved profile's file (as the library lists it) and
// its new name.
struct RenameArgs {
    std::string file;
    std::string name;
};

// Arguments of delete: a saved profile's file.
struct DeleteArgs {
    std::string file;
};

// Arguments of restore: what delete answered.
struct RestoreArgs {
    std::string trash;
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
struct RawModeArgs {
    bool enabled = false;
};

// The request envelope; `args` is null when the page left it out.
struct Call {
    std::uint32_t id = 0;
    std::string op;
    Json args;
};

}  // namespace kelvane::wire
