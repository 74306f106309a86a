// Writes the demonstration configuration that ./run.sh serves through
// glissor-sim: the default profile, a gaming profile with a natural curve,
// one named mouse with its own settings, and one more that the driver knows
// only by its identifier.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string_view>

#include "driver/config_image.hpp"
#include "engine/bytes.hpp"
#include "engine/derive_profile.hpp"
#include "engine/profile_record.hpp"

namespace {

namespace layout = kelvane::layout;
namespace image_layout = kelvane::driver::image_layout;
using kelvane::bytes::store;

// The mouse that xdotool moves under Xvfb, so calibration can be tried there.
constexpr std::u16string_view demo_mouse_id = u"Virtual core XTEST pointer";
constexpr std::u16string_view demo_mouse_name = u"Демонстрационная мышь";
constexpr std::u16string_view gaming_profile = u"Игровой";
// A second mouse with no name of its own, as the driver may list one.
constexpr std::u16string_view second_mouse_id = u"PixArt USB Optical Mouse";
constexpr std::u16string_view default_profile = u"default";
constexpr std::uint32_t demo_devices = 2;

void add_device(kelvane::driver::ConfigImage& image, std::size_t k, std::u16string_view name,
                std::u16string_view profile, std::u16string_view id) {
    const auto device = kelvane::driver::device_record(kelvane::bytes::Bytes(image), k);
    kelvane::driver::write_text(device.subspan(image_layout::device::name),
                                image_layout::device::name_units, name);
    kelvane::driver::write_text(device.subspan(image_layout::device::profile),
                                image_layout::device::profile_units, profile);
    kelvane::driver::write_text(device.subspan(image_layout::device::id),
                                image_layout::device::id_units, id);
    const auto config = device.subspan(image_layout::device::config, image_layout::config::size);
    store<double>(config, image_layout::config::limit_low, 0.0625);
    store<double>(config, image_layout::config::limit_high, 100.0);
}

kelvane::driver::ConfigImage demo_image() {
    const auto base = kelvane::driver::default_image();
    kelvane::driver::ConfigImage image(layout::header_size + 2 * layout::profile_size +
                                       demo_devices * layout::device_size);
    std::copy(base.begin(), base.end(), image.begin());
    store<std::uint32_t>(image, image_layout::profile_count, 2);
    store<std::uint32_t>(image, image_layout::device_count, demo_devices);

    const auto gaming = kelvane::driver::profile_record(kelvane::bytes::Bytes(image), 1);
    kelvane::driver::write_default_profile(gaming);
    kelvane::driver::write_text(gaming.subspan(layout::profile::name), layout::profile::name_units,
                                gaming_profile);
    const auto x = gaming.subspan(layout::profile::x, layout::axis::size);
    store<std::int32_t>(x, layout::axis::mode, 2);  // natural
    store<double>(x, layout::axis::decay, 0.08);
    store<double>(x, layout::axis::limit, 1.8);
    store<double>(gaming, layout::profile::output_dpi, 1200);
    kelvane::engine::derive_profile(gaming);

    add_device(image, 0, demo_mouse_name, gaming_profile, demo_mouse_id);
    kelvane::driver::write_device(image, 0, {.dpi = 800, .polling = 1000});
    add_device(image, 1, {}, default_profile, second_mouse_id);
    kelvane::driver::write_device(image, 1, {.lock_time = true, .dpi = 1600, .polling = 500});
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kelvane-demo-image FILE\n");
        return 2;
    }
    const auto image = demo_image();
    if (!kelvane::driver::check_frame_exact(image)) {
        std::fprintf(stderr, "kelvane-demo-image: the demo image is malformed\n");
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "kelvane-demo-image: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
