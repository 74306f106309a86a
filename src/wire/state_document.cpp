#include "wire/state_document.hpp"

#include "model/conversion.hpp"
#include "wire/texts.hpp"

namespace kelvane::wire {

using driver::ConfigImage;

using model::Axis;
using model::base_image;

using model::device_entry;
using model::Edit;

using model::Mode;
using model::Preset;

using model::profile_to_preset;

std::vector<Preset> builtin_presets() {
    // The default image's one profile always converts; its edit is Edit{}.
    const auto fresh = profile_to_preset(driver::default_image(), 0);
    const Edit base = fresh ? fresh->edit : Edit{};
    std::vector<Preset> presets(3, Preset{{}, base});

    presets[0].name = texts::natural_preset_name;
    Axis& natural = presets[0].edit.x;
    natural.mode = Mode::natural;
    natural.params.offset = 2;
    natural.params.decay = 0.11;
    natural.params.limit = 2;

    presets[1].name = texts::linear_preset_name;
    Axis& linear = presets[1].edit.x;
    linear.mode = Mode::classic;
    linear.gain = false;
    linear.params.acceleration = 0.025;
    linear.params.cap_out = 1.8;

    presets[2].name = texts::no_acceleration_preset_name;
    return presets;
}

namespace {

// The image the lists describe. A live image that already holds a profile
// is used where it is; only an image without one (or none at all) is built.
class Described {
  public:
    explicit Described(const std::optional<driver::ConfigImage>& live)
        : built_(live && driver::read_counts(*live).profile_count != 0
                     ? std::nullopt
                     : std::optional<ConfigImage>(base_image(live))),
          image_(built_ ? *built_ : *live) {}
    Described(const Described&) = delete;
    Described& operator=(const Described&) = delete;

    [[nodiscard]] const ConfigImage& image() const { return image_; }

  private:
    std::optional<ConfigImage> built_;
    const ConfigImage& image_;
};

bool is_active(const std::optional<driver::ConfigImage>& live) {
    return live.has_value() && driver::read_counts(*live).profile_count > 0;
}

}  // namespace

kelvane::Status write_state_document(json::JsonWriter& out,
                                     const std::optional<driver::ConfigImage>& live,
                                     const std::optional<DriverStatus>& status, bool undo) {
    const Described described(live);
    const ConfigImage& image = described.image();
    const driver::RecordCounts counts = driver::read_counts(image);
    // Members in name order, as every document the page gets; each profile
    // and device is converted and written at once, so no list of every
    // record is held.
    out.begin_object();
    out.key("active");
    out.boolean(is_active(live));
    out.key("devices");
    out.begin_array();
    for (std::int64_t index = -1; index < std::int64_t{counts.device_count}; ++index) {
        const auto entry = device_entry(image, index);
        if (!entry) {
            return failure(entry.error());
        }
        write(out, *entry);
    }
    out.end_array();
    out.key("presets");
    out.begin_array();
    for (const Preset& preset : builtin_presets()) {
        write(out, preset);
    }
    out.end_array();
    out.key("profiles");
    out.begin_array();
    for (std::uint32_t slot = 0; slot < counts.profile_count; ++slot) {
        const auto preset = profile_to_preset(image, slot);
        if (!preset) {
            return failure(preset.error());
        }
        write(out, *preset);
    }
    out.end_array();
    out.key("status");
    if (status) {
        write(out, *status);
    } else {
        out.null();
    }
    out.key("undo");
    out.boolean(undo);
    out.end_object();
    return {};
}

}  // namespace kelvane::wire
