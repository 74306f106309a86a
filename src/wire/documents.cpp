/*
 * Writes the reply documents as JSON text. Each write overload emits one object into a shared
 * writer, and the encode functions create that writer, call the overloads or loop over a span, and
 * hand back the finished text. Members are emitted in a fixed order set by hand, so a new one has
 * to be inserted at its sorted place.
 */
#include "wire/documents.hpp"

namespace kelvane::wire {

using model::DeviceEntry;

using model::Preset;
namespace {

// Keeps the member in the document even without a value, so the reader finds null rather than a
// missing key.
void optional_number(json::JsonWriter& out, const std::optional<double>& value) {
    if (value) {
        out.number(*value);
    } else {
        out.null();
    }
}

// Works for any item with a write overload that is visible here. An empty span gives an empty
// array.
template <class Item>
void write_list(json::JsonWriter& out, std::span<const Item> items) {
    out.begin_array();
    for (const Item& item : items) {
        write(out, item);
    }
    out.end_array();
}

}  // namespace

std::string_view status_name(StatusKind kind) {
    switch (kind) {
        case StatusKind::ready:
            return "ready";
        case StatusKind::missing:
            return "missing";
        // Leaves the switch, so a value outside the enumeration is also written as "error".
        case StatusKind::error:
            break;
    }
    return "error";
}

void write(json::JsonWriter& out, const DriverStatus& status) {
    out.begin_object();
    out.key("detail");
    out.string(status.detail);
    out.key("kind");
    out.string(status_name(status.kind));
    out.end_object();
}

// The config is nested through the Device overload. Order goes by bytes: `id` precedes `index`
// because d sorts before n.
void write(json::JsonWriter& out, const DeviceEntry& entry) {
    out.begin_object();
    out.key("config");
    write(out, entry.config);
    out.key("id");
    out.string(entry.id);
    out.key("index");
    out.integer(entry.index);
    out.key("name");
    out.string(entry.name);
    out.key("profile");
    out.integer(entry.profile);
    out.end_object();
}

void write(json::JsonWriter& out, const Sample& sample) {
    // Both axes have the same shape, so one lambda writes them and their members cannot drift
    // apart.
    const auto side = [&](const SampleSide& value) {
        out.begin_object();
        out.key("output");
        out.number(value.output);
        out.key("ratio");
        optional_number(out, value.ratio);
        out.end_object();
    };
    out.begin_object();
    out.key("input");
    out.number(sample.input);
    out.key("x");
    side(sample.x);
    out.key("y");
    side(sample.y);
    out.end_object();
}

void write(json::JsonWriter& out, const CalSeries& series) {
    out.begin_object();
    out.key("angles");
    out.begin_array();
    for (const double angle : series.angles) {
        out.number(angle);
    }
    out.end_array();
    out.key("correction");
    optional_number(out, series.correction);
    out.key("spread");
    optional_number(out, series.spread);
    out.end_object();
}

void write(json::JsonWriter& out, const CalSource& source) {
    out.begin_object();
    out.key("enabled");
    out.boolean(source.enabled);
    out.key("needed");
    out.boolean(source.needed);
    out.key("shared");
    out.boolean(source.shared);
    out.end_object();
}

json::JsonText encode_samples(std::span<const Sample> samples) {
    json::JsonWriter out;
    // The extra 2 bytes are for the array brackets: 10 samples reserve 1922 bytes.
    out.reserve(samples.size() * 192 + 2);  // the longest a sample can be written
    write_list(out, samples);
    return out.take();
}

json::JsonText encode_numbers(std::span<const double> values) {
    json::JsonWriter out;
    out.begin_array();
    for (const double value : values) {
        out.number(value);
    }
    out.end_array();
    return out.take();
}

json::JsonText encode_presets(std::span<const Preset> presets) {
    json::JsonWriter out;
    write_list(out, presets);
    return out.take();
}

// The outcome of sampling decides two members together: success gives a null `fault` and the
// samples, failure gives the error text and an empty list. The edit and the name are written
// either way, so a profile that cannot be plotted can still be shown.
json::JsonText encode_preview(const model::Preset& preset, const Result<json::JsonText>& samples) {
    json::JsonWriter out;
    // The samples are already encoded, so their exact size is known; 1024 is the allowance for
    // everything else.
    out.reserve(samples ? samples->text.size() + 1024 : 1024);
    out.begin_object();
    out.key("edit");
    write(out, preset.edit);
    out.key("fault");
    samples ? out.null() : out.string(samples.error());
    out.key("name");
    out.string(preset.name);
    out.key("samples");
    // Raw text is inserted without being encoded again, so it has to be one complete JSON value.
    samples ? out.raw(*samples) : out.raw(json::JsonText{"[]"});
    out.end_object();
    return out.take();
}

json::JsonText encode_source(const std::optional<CalSource>& source) {
    if (!source) {
        return json::JsonText{"null"};
    }
    return encode(*source);
}

}  // namespace kelvane::wire
