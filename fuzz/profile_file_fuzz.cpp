// Fuzzing entry for a profile file as found on disk (written by hand, cut
// short, or damaged). Decoding must never crash; a fault must be a short,
// valid UTF-8 text naming the file; and a profile that decodes must come
// back unchanged through the text the program itself writes.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "checks.hpp"
#include "storage/library.hpp"
#include "storage/preset_file.hpp"

namespace {

using kelvane::fuzz::require;

// The prefix, the path and the reader's description with its quote of at
// most 80 characters: a few hundred bytes whatever the file holds.
constexpr std::size_t max_fault_bytes = 1024;

bool finite(const kelvane::model::Axis& axis) {
    for (const auto& field : kelvane::engine::param_fields) {
        if (!std::isfinite(axis.params.*field.member)) {
            return false;
        }
    }
    for (const kelvane::model::Point& point : axis.points) {
        if (!std::isfinite(point.input) || !std::isfinite(point.output)) {
            return false;
        }
    }
    return true;
}

bool finite(const kelvane::model::Edit& edit) {
    return finite(edit.x) && finite(edit.y) && std::isfinite(edit.sensitivity) &&
           std::isfinite(edit.ratio) && std::isfinite(edit.rotation) && std::isfinite(edit.snap);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path path = "/home/user/.local/share/Kelvane/profiles/p-61.json";
    const auto preset = kelvane::storage::decode_preset_file(path, content);
    if (!preset) {
        require(kelvane::fuzz::is_utf8(preset.error()));
        require(preset.error().size() <= max_fault_bytes);
        require(preset.error().find(path.native()) != std::string::npos);
        return 0;
    }
    require(kelvane::fuzz::is_utf8(preset->name));
    if (!finite(preset->edit)) {
        return 0;
    }
    const std::string written = kelvane::storage::preset_file_text(*preset);
    const auto back = kelvane::storage::decode_preset_file(path, written);
    require(back.has_value() && back->name == preset->name && back->edit == preset->edit);
    require(kelvane::storage::preset_file_text(*back) == written);
    return 0;
}
