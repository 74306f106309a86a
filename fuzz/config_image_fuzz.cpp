// Fuzzing entry for a configuration image as the device returns it: the
// frame check, the state document the page is shown, and the writers that
// work on it (an edit into each profile, settings into each device entry).
// Whatever passes the frame check must never crash them, the state document
// must be valid UTF-8 JSON, and every image they return must still frame.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "checks.hpp"
#include "driver/config_image.hpp"
#include "json/json.hpp"
#include "model/conversion.hpp"
#include "model/edit_checks.hpp"
#include "wire/documents.hpp"
#include "wire/state_document.hpp"

namespace {

using kelvane::fuzz::require;
namespace driver = kelvane::driver;
namespace json = kelvane::json;
namespace model = kelvane::model;
namespace wire = kelvane::wire;

// A few records are enough to reach every path; more only slow the run.
constexpr std::uint32_t max_records_tried = 3;

void require_framed(const driver::ConfigImage& image) {
    const auto size = driver::check_frame_exact(image);
    require(size.has_value() && *size == image.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const kelvane::bytes::ConstBytes bytes(data, size);
    if (!driver::check_frame_exact(bytes)) {
        return 0;
    }
    const driver::ConfigImage live(data, data + size);

    json::JsonWriter out;
    if (wire::write_state_document(
            out, live, wire::DriverStatus{.kind = wire::StatusKind::ready, .detail = {}}, true)) {
        const std::string text = out.take().text;
        require(kelvane::fuzz::is_utf8(text));
        require(json::parse_json(text).has_value());
    }

    const driver::ConfigImage base = model::base_image(live);
    require_framed(base);
    const driver::RecordCounts counts = driver::read_counts(base);

    for (std::uint32_t slot = 0; slot < std::min(counts.profile_count, max_records_tried); ++slot) {
        const auto preset = model::profile_to_preset(base, slot);
        if (!preset) {
            continue;
        }
        const auto applied = model::apply_edit(base, slot, preset->edit);
        if (!applied) {
            continue;
        }
        require_framed(*applied);
        require(applied->size() == base.size());
        // Derived fields are recomputed from the edit alone, so a second
        // application of the same edit changes nothing.
        const auto again = model::apply_edit(*applied, slot, preset->edit);
        require(again.has_value() && *again == *applied);
    }

    const std::int64_t last_device =
        static_cast<std::int64_t>(std::min(counts.device_count, max_records_tried));
    for (std::int64_t index = -1; index < last_device; ++index) {
        const auto entry = model::device_entry(base, index);
        if (!entry) {
            continue;
        }
        require(kelvane::fuzz::is_utf8(entry->name) && kelvane::fuzz::is_utf8(entry->id));
        if (const auto written = model::set_device(base, index, entry->config)) {
            require_framed(*written);
            require(written->size() == base.size());
        }
        if (const auto toggled = model::set_original(base, index, !entry->config.original)) {
            require_framed(*toggled);
        }
        (void)driver::find_device(base, driver::read_device(base, index).id);
    }
    return 0;
}
