/*
 * Writes edits, axes, devices and presets as JSON objects. For all but presets, a key table drives
 * the output: the loop follows the table, so its order is the member order, and each entry says
 * which field to write and in which form. Nested records go through the overload of their own type
 * into the same writer, so the result is one continuous text.
 */
#include "wire/encode.hpp"

#include <utility>

#include "wire/fields.hpp"

namespace kelvane::wire {

using model::Axis;

using model::Device;
using model::Edit;

using model::Point;
using model::Preset;

namespace {

// Each point becomes a list of two, input first, the shape read_points expects. Widening single to
// double is exact, so the stored value does not change here.
void write_points(json::JsonWriter& out, const std::vector<Point>& points) {
    out.begin_array();
    for (const Point& point : points) {
        out.begin_array();
        out.number(static_cast<double>(point.input));
        out.number(static_cast<double>(point.output));
        out.end_array();
    }
    out.end_array();
}

}  // namespace

void write(json::JsonWriter& out, const Axis& axis) {
    out.begin_object();
    for (const auto& key : fields::compact_axis_keys) {
        out.key(key.name);
        switch (key.part) {
            case fields::AxisPart::mode:
                // Modes go out as their plain number, the form read_mode takes back. No range test
                // is made, so an unknown mode is written as it stands.
                out.integer(std::to_underlying(axis.mode));
                break;
            case fields::AxisPart::gain:
                out.boolean(axis.gain);
                break;
            case fields::AxisPart::cap_mode:
                out.integer(std::to_underlying(axis.cap_mode));
                break;
            case fields::AxisPart::points:
                write_points(out, axis.points);
                break;
            // The index selects a member pointer in the parameter table, so a parameter listed in
            // the key table needs no case of its own.
            case fields::AxisPart::param:
                out.number(axis.params.*engine::param_fields[key.index].member);
                break;
        }
    }
    out.end_object();
}

// Mirrors the Edit reader: two nested axes, one flag, and the other numbers through member
// pointers.
void write(json::JsonWriter& out, const Edit& edit) {
    out.begin_object();
    for (const auto& key : fields::compact_edit_keys) {
        out.key(key.name);
        switch (key.part) {
            case fields::EditPart::x:
                write(out, edit.x);
                break;
            case fields::EditPart::y:
                write(out, edit.y);
                break;
            case fields::EditPart::whole:
                out.boolean(edit.whole);
                break;
            case fields::EditPart::number:
                out.number(edit.*engine::profile_number_fields[key.index].member);
                break;
        }
    }
    out.end_object();
}

void write(json::JsonWriter& out, const Device& device) {
    out.begin_object();
    for (const auto& key : fields::compact_device_keys) {
        out.key(key.name);
        // Flags and numbers live in separate member tables, so `part` has to be tested before the
        // index is used; the same index means a different field in each.
        if (key.part == fields::DevicePart::flag) {
            out.boolean(device.*driver::device_flag_fields[key.index].member);
        } else {
            out.integer(device.*driver::device_number_fields[key.index].member);
        }
    }
    out.end_object();
}

// With two members, the order is written out by hand. The reader finds members by name, so it does
// not depend on this order.
void write(json::JsonWriter& out, const Preset& preset) {
    out.begin_object();
    out.key("edit");
    write(out, preset.edit);
    out.key("name");
    out.string(preset.name);
    out.end_object();
}

}  // namespace kelvane::wire
