#include "wire/encode.hpp"

namespace kelvane::wire {

void write(JsonWriter& out, const Axis& axis) {
    const Params& p = axis.params;
    out.begin_object();
    out.key("acceleration");
    out.number(p.acceleration);
    out.key("cap_in");
    out.number(p.cap_in);
    out.key("cap_mode");
    out.integer(axis.cap_mode);
    out.key("cap_out");
    out.number(p.cap_out);
    out.key("decay");
    out.number(p.decay);
    out.key("exponent");
    out.number(p.exponent);
    out.key("gain");
    out.boolean(axis.gain);
    out.key("gamma");
    out.number(p.gamma);
    out.key("limit");
    out.number(p.limit);
    out.key("mode");
    out.integer(axis.mode);
    out.key("motivity");
    out.number(p.motivity);
    out.key("offset");
    out.number(p.offset);
    out.key("output_offset");
    out.number(p.output_offset);
    out.key("points");
    out.begin_array();
    for (const Point& point : axis.points) {
        out.begin_array();
        out.number(static_cast<double>(point.input));
        out.number(static_cast<double>(point.output));
        out.end_array();
    }
    out.end_array();
    out.key("power");
    out.number(p.power);
    out.key("scale");
    out.number(p.scale);
    out.key("smooth");
    out.number(p.smooth);
    out.key("sync");
    out.number(p.sync);
    out.end_object();
}

void write(JsonWriter& out, const Edit& edit) {
    out.begin_object();
    out.key("ratio");
    out.number(edit.ratio);
    out.key("rotation");
    out.number(edit.rotation);
    out.key("sensitivity");
    out.number(edit.sensitivity);
    out.key("snap");
    out.number(edit.snap);
    out.key("whole");
    out.boolean(edit.whole);
    out.key("x");
    write(out, edit.x);
    out.key("y");
    write(out, edit.y);
    out.end_object();
}

void write(JsonWriter& out, const Device& device) {
    out.begin_object();
    out.key("disabled");
    out.boolean(device.disabled);
    out.key("dpi");
    out.integer(device.dpi);
    out.key("lock_time");
    out.boolean(device.lock_time);
    out.key("original");
    out.boolean(device.original);
    out.key("polling");
    out.integer(device.polling);
    out.end_object();
}

void write(JsonWriter& out, const Preset& preset) {
    out.begin_object();
    out.key("edit");
    write(out, preset.edit);
    out.key("name");
    out.string(preset.name);
    out.end_object();
}

}  // namespace kelvane::wire
