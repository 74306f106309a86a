// Writes the demonstration configuration that ./run.sh serves through
// glissor-sim (described once, in tests/support/images.hpp, for this program
// and the tests): the default profile, a gaming profile with a natural
// curve, one named mouse with its own settings, and one more that the driver
// knows only by its identifier.
//
// With --profiles N --devices M it writes a large configuration instead, for
// trying the page at that size: N numbered profiles (every third with a
// natural curve, every third after it linear) and M numbered mice, each
// using one of those profiles.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>

#include "driver/config_image.hpp"
#include "engine/bytes.hpp"
#include "engine/derive_profile.hpp"
#include "engine/mode.hpp"
#include "engine/profile_record.hpp"
#include "support/images.hpp"

namespace {

namespace layout = kelvane::layout;
namespace image_layout = kelvane::driver::image_layout;
using kelvane::bytes::store;
using kelvane::engine::Mode;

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

// "Профиль 0042": a prefix and a number of at least four digits.
std::u16string numbered(std::u16string_view prefix, std::size_t number) {
    std::u16string digits;
    for (std::size_t rest = number; rest > 0 || digits.size() < 4; rest /= 10) {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + rest % 10));
    }
    return std::u16string(prefix) + digits;
}

constexpr std::u16string_view large_profile = u"Профиль ";
constexpr std::u16string_view large_mouse = u"Мышь ";
constexpr std::u16string_view large_mouse_id = u"HID\\VID_046D&PID_C0";

kelvane::driver::ConfigImage large_image(std::uint32_t profiles, std::uint32_t devices) {
    const auto base = kelvane::driver::default_image();
    kelvane::driver::ConfigImage image(layout::header_size + profiles * layout::profile_size +
                                       devices * layout::device_size);
    std::copy(base.begin(), base.begin() + layout::header_size, image.begin());
    store<std::uint32_t>(image, image_layout::profile_count, profiles);
    store<std::uint32_t>(image, image_layout::device_count, devices);
    for (std::uint32_t k = 0; k < profiles; ++k) {
        const auto profile = kelvane::driver::profile_record(kelvane::bytes::Bytes(image), k);
        kelvane::driver::write_default_profile(profile);
        kelvane::driver::write_text(profile.subspan(layout::profile::name),
                                    layout::profile::name_units, numbered(large_profile, k + 1));
        const auto x = profile.subspan(layout::profile::x, layout::axis::size);
        if (k % 3 == 1) {
            store<std::int32_t>(x, layout::axis::mode, std::to_underlying(Mode::natural));
            store<double>(x, layout::axis::decay, 0.08);
            store<double>(x, layout::axis::limit, 1.8);
        } else if (k % 3 == 2) {
            // Classic with exponent 2: linear.
            store<std::int32_t>(x, layout::axis::mode, std::to_underlying(Mode::classic));
            store<std::uint8_t>(x, layout::axis::gain, 0);
            store<double>(x, layout::axis::acceleration, 0.025);
            store<double>(x, layout::axis::cap_out, 1.8);
        }
        kelvane::engine::derive_profile(profile);
    }
    for (std::uint32_t k = 0; k < devices; ++k) {
        add_device(image, k, numbered(large_mouse, k + 1),
                   profiles > 0 ? numbered(large_profile, k % profiles + 1) : std::u16string(),
                   numbered(large_mouse_id, k + 1));
        kelvane::driver::write_device(
            image, k, {.dpi = static_cast<std::int32_t>(400 + 200 * (k % 8)), .polling = 1000});
    }
    return image;
}

// A count option's value: a whole number the image can hold.
bool read_count(const char* text, std::uint32_t& count) {
    const std::string value(text);
    if (value.empty() || value.size() > 6 ||
        value.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    count = static_cast<std::uint32_t>(std::stoul(value));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const char* file = nullptr;
    std::uint32_t profiles = 0;
    std::uint32_t devices = 0;
    bool large = false;
    bool bad = false;
    for (int i = 1; i < argc && !bad; ++i) {
        const std::string_view arg(argv[i]);
        if ((arg == "--profiles" || arg == "--devices") && i + 1 < argc) {
            bad = !read_count(argv[++i], arg == "--profiles" ? profiles : devices);
            large = true;
        } else if (file == nullptr && !arg.starts_with("--")) {
            file = argv[i];
        } else {
            bad = true;
        }
    }
    if (bad || file == nullptr) {
        std::fprintf(stderr, "usage: kelvane-demo-image [--profiles N] [--devices N] FILE\n");
        return 2;
    }
    const auto image = large ? large_image(profiles, devices) : kelvane::test::images::demo();
    if (!kelvane::driver::check_frame_exact(image)) {
        std::fprintf(stderr, "kelvane-demo-image: the image is malformed (too large?)\n");
        return 1;
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "kelvane-demo-image: cannot write %s\n", file);
        return 1;
    }
    return 0;
}
