#pragma once

// The editor model: one driver profile as the page edits it (`Edit`, two
// `Axis`), one mouse's settings (`Device`) and its entry in the device list
// (`DeviceEntry`), and a named edit (`Preset`).

#include <cstdint>
#include <string>
#include <vector>

#include "driver/config_image.hpp"
#include "engine/edit_fields.hpp"

namespace kelvane::model {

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

// One entry of the device list: index -1 is the driver's default settings.
struct DeviceEntry {
    std::int64_t index = -1;
    std::string name;
    std::string id;
    Device config;
    std::uint32_t profile = 0;  // the driver profile the entry's mice use

    friend bool operator==(const DeviceEntry&, const DeviceEntry&) = default;
};

}  // namespace kelvane::model
