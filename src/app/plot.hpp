#pragma once

// The plot operations: an edit that has not been applied, written into the
// slot's profile of the base image with every check, then sampled. Nothing
// is remembered between calls.

#include "driver/config_image.hpp"
#include "engine/result.hpp"
#include "json/json_writer.hpp"
#include "wire/records.hpp"

namespace kelvane::wire {

// 161 output-to-input ratios, horizontal or (args.vertical) vertical.
[[nodiscard]] Result<JsonText> curve(const driver::ConfigImage& base, const EditorArgs& args);

// 161 samples with both directions; args.vertical is not read.
[[nodiscard]] Result<JsonText> response_curve(const driver::ConfigImage& base,
                                              const EditorArgs& args);

}  // namespace kelvane::wire
