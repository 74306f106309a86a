#pragma once

// The documents the native side puts into replies, and their JSON form
// (members in ascending byte order, non-finite numbers as null).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/result.hpp"
#include "json/json_writer.hpp"
#include "wire/encode.hpp"
#include "wire/records.hpp"

namespace kelvane::wire {

// How the last init or refresh found the driver, written by name.
enum class StatusKind { ready, missing, error };

[[nodiscard]] std::string_view status_name(StatusKind kind);

// The driver connection status of the last init or refresh.
struct DriverStatus {
    StatusKind kind = StatusKind::missing;
    std::string detail;

    friend bool operator==(const DriverStatus&, const DriverStatus&) = default;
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

void write(json::JsonWriter& out, const DriverStatus& status);
void write(json::JsonWriter& out, const model::DeviceEntry& entry);
void write(json::JsonWriter& out, const Sample& sample);
void write(json::JsonWriter& out, const CalSeries& series);
void write(json::JsonWriter& out, const CalSource& source);

// The data of response_curve.
[[nodiscard]] json::JsonText encode_samples(std::span<const Sample> samples);
// The data of curve.
[[nodiscard]] json::JsonText encode_numbers(std::span<const double> values);
// The data of library.
[[nodiscard]] json::JsonText encode_presets(std::span<const model::Preset> presets);
// The data of preview: a saved profile's `edit` and `name`, and the
// `samples` of response_curve for it, or `fault` saying why there are none.
[[nodiscard]] json::JsonText encode_preview(const model::Preset& preset,
                                            const Result<json::JsonText>& samples);
// The data of cal_source: null before any mouse was measured.
[[nodiscard]] json::JsonText encode_source(const std::optional<CalSource>& source);

}  // namespace kelvane::wire
