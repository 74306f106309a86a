#pragma once

// JSON form of the editor model for the page: every member written, in
// ascending byte order of the names; non-finite numbers as null; points
// widened from single to double precision.

#include "json/json_writer.hpp"
#include "wire/records.hpp"

namespace kelvane::wire {

void write(json::JsonWriter& out, const model::Axis& axis);
void write(json::JsonWriter& out, const model::Edit& edit);
void write(json::JsonWriter& out, const model::Device& device);
void write(json::JsonWriter& out, const model::Preset& preset);

// One record as a complete JSON text.
template <class Record>
[[nodiscard]] json::JsonText encode(const Record& record) {
    json::JsonWriter out;
    write(out, record);
    return out.take();
}

}  // namespace kelvane::wire
