#pragma once

// The documents the native side puts into replies, and their JSON form
// (members in ascending byte order, non-finite numbers as null).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "wire/encode.hpp"
#include "wire/json_writer.hpp"
#include "wire/records.hpp"

namespace kelvane::wire {

// The driver connection status of the last init or refresh.
struct DriverStatus {
    std::string kind;  // "ready", "missing" or "error"
    std::string detail;

    friend bool operator==(const DriverStatus&, const DriverStatus&) = default;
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

struct SampleSide {
    double output = 0;
    std::optional<double> ratio;  // none when the input speed is not above 0
};

// One point of the response plot.
struct Sample {
    double input = 0;
    SampleSide x;
    SampleSide y;
};

// The data of cal_end.
struct CalSeries {
    std::vector<double> angles;
    std::optional<double> correction;
    std::optional<double> spread;
};

// The data of cal_source, when a mouse has been measured.
struct CalSource {
    bool enabled = false;
    bool needed = false;
    bool shared = false;
};

void write(JsonWriter& out, const DriverStatus& status);
void write(JsonWriter& out, const DeviceEntry& entry);
void write(JsonWriter& out, const Sample& sample);
void write(JsonWriter& out, const CalSeries& series);
void write(JsonWriter& out, const CalSource& source);

// The data of response_curve.
[[nodiscard]] JsonText encode_samples(std::span<const Sample> samples);
// The data of curve.
[[nodiscard]] JsonText encode_numbers(std::span<const double> values);
// The data of library.
[[nodiscard]] JsonText encode_presets(std::span<const Preset> presets);
// The data of cal_source: null before any mouse was measured.
[[nodiscard]] JsonText encode_source(const std::optional<CalSource>& source);

}  // namespace kelvane::wire
