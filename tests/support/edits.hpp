#pragma once

// Edits as the page sends them, for benchmarks that drive the host. Header
// only: its users link the wire module themselves.

#include "wire/records.hpp"

namespace kelvane::test {

// A natural curve on both axes, with gain off.
[[nodiscard]] inline model::Edit natural_edit() {
    model::Axis axis;
    axis.mode = engine::Mode::natural;
    axis.gain = false;
    axis.params.offset = 2;
    axis.params.decay = 0.11;
    axis.params.limit = 2;
    model::Edit edit;
    edit.x = axis;
    edit.y = axis;
    return edit;
}

}  // namespace kelvane::test
