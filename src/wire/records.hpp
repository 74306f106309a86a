#pragma once

// What the page sends: the argument record of each operation, built from
// the editor model, and the request envelope (`Call`).

#include <cstdint>
#include <optional>
#include <string>

#include "json/json.hpp"
#include "model/editor.hpp"

namespace kelvane::wire {

// Arguments of save: a Preset and, when the page knows it, the name of the
// driver profile the edit came from.
struct SaveArgs {
    std::string name;
    model::Edit edit;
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

// Arguments of preview: a saved profile's file (as the library lists it),
// or null for the last-applied record; the slot and range as for
// response_curve.
struct PreviewArgs {
    std::optional<std::string> file;
    std::uint64_t slot = 0;
    double range = 50;
};

// Arguments of apply, curve and response_curve.
struct EditorArgs {
    std::uint64_t slot = 0;
    model::Edit edit;
    bool vertical = false;
    double range = 50;
};

// Arguments of device_apply: index -1 is the driver's default settings.
struct DeviceArgs {
    std::int32_t index = -1;
    model::Device config;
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
    json::Json args;
};

}  // namespace kelvane::wire
