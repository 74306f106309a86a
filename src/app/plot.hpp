#pragma once

// The plot operations: an edit that has not been applied, written into the
// slot's profile of the base image with every check, then sampled. Nothing
// is remembered between calls.

#include "driver/config_image.hpp"
#include "engine/result.hpp"
#include "json/json_writer.hpp"
#include "wire/records.hpp"

namespace kelvane::app {

// 161 output-to-input ratios, horizontal or (args.vertical) vertical.
[[nodiscard]] Result<json::JsonText> curve(const driver::ConfigImage& base,
                                           const wire::EditorArgs& args);

// 161 samples with both directions; args.vertical is not read.
[[nodiscard]] Result<json::JsonText> response_curve(const driver::ConfigImage& base,
                                                    const wire::EditorArgs& args);

}  // namespace kelvane::app
