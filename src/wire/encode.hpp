#pragma once

// JSON form of the editor model for the page: every member written, in
// ascending byte order of the names; non-finite numbers as null; points
// widened from single to double precision.

#include "json/json_writer.hpp"
#include "wire/records.hpp"

namespace kelvane::wire {

void write(JsonWriter& out, const Axis& axis);
void write(JsonWriter& out, const Edit& edit);
void write(JsonWriter& out, const Device& device);
void write(JsonWriter& out, const Preset& preset);

// One record as a complete JSON text.
template <class Record>
[[nodiscard]] JsonText encode(const Record& record) {
    JsonWriter out;
    write(out, record);
    return out.take();
}

}  // namespace kelvane::wire
