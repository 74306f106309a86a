#pragma once

// The derived fields of a profile record (layout::profile_size bytes), which
// the pipeline reads instead of recomputing them per report.

#include <cstdint>
#include <span>

namespace kelvane::engine {

// Writes the derived fields of a profile whose settings are valid: both curve
// states (with the synchronous gain tables), rotation cosine and sine, flags.
void derive_profile(std::span<std::uint8_t> profile);

}  // namespace kelvane::engine
