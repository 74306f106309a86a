#include <X11/extensions/XInput2.h>
#include <gdk/gdkx.h>
// Xlib's macro would hide the result type of the same name.
#undef Status

#include "desktop/linux/x11_raw_input.hpp"

#include <array>
#include <cmath>
#include <limits>

#include "os/os_error.hpp"

namespace kelvane::desktop {
namespace {

// Catches the X errors of the calls made during its life, through the
// toolkit's own trap (its default handler ends the process).
class ErrorTrap {
  public:
    explicit ErrorTrap(GdkDisplay* display) : display_(display) {
        gdk_x11_display_error_trap_push(display_);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    ~ErrorTrap() {
        if (!checked_) {
            gdk_x11_display_error_trap_pop_ignored(display_);
        }
    }

    // The X error's description, when one was raised.
    [[nodiscard]] Status check() {
        checked_ = true;
        const int code = gdk_x11_display_error_trap_pop(display_);
        if (code == 0) {
            return {};
        }
        std::array<char, 256> text{};
        XGetErrorText(GDK_DISPLAY_XDISPLAY(display_), code, text.data(),
                      static_cast<int>(text.size()));
        return failure(os_error_text(OsError{static_cast<std::uint32_t>(code), text.data()}));
    }

  private:
    GdkDisplay* display_;
    bool checked_ = false;
};

std::int32_t to_count(double delta) {
    constexpr double low = std::numeric_limits<std::int32_t>::min();
    constexpr double high = std::numeric_limits<std::int32_t>::max();
    if (!std::isfinite(delta)) {
        return 0;
    }
    return static_cast<std::int32_t>(std::lround(std::fmin(std::fmax(delta, low), high)));
}

}  // namespace

X11RawInput::X11RawInput(GdkDisplay* display)
    : gdk_display_(display), display_(GDK_DISPLAY_XDISPLAY(display)) {
    int event = 0;
    int error = 0;
    if (!XQueryExtension(display_, "XInputExtension", &opcode_, &event, &error)) {
        opcode_ = -1;
        return;
    }
    // GDK has already announced its own XInput2 version for this connection;
    // a second, different announcement is refused, so only ask when it did not.
    int major = 2;
    int minor = 2;
    ErrorTrap trap(gdk_display_);
    XIQueryVersion(display_, &major, &minor);
    (void)trap.check();
}

Status X11RawInput::select(bool on) {
    absolute_.clear();
    if (opcode_ < 0) {
        return failure("XInput2 is not available on this display");
    }
    std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> bits{};
    XIEventMask mask{};
    // Master devices only: selecting every device would replace the toolkit's
    // own selection on the root window.
    mask.deviceid = XIAllMasterDevices;
    if (on) {
        XISetMask(bits.data(), XI_RawMotion);
        mask.mask_len = static_cast<int>(bits.size());
        mask.mask = bits.data();
    }
    ErrorTrap trap(gdk_display_);
    XISelectEvents(display_, DefaultRootWindow(display_), &mask, 1);
    return trap.check();
}

std::optional<RawMouseMessage> X11RawInput::motion(const XEvent& event) {
    const XGenericEventCookie& cookie = event.xcookie;
    if (opcode_ < 0 || cookie.type != GenericEvent || cookie.extension != opcode_ ||
        cookie.evtype != XI_RawMotion || cookie.data == nullptr) {
        return std::nullopt;
    }
    const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
    RawMouseMessage message;
    message.raw_input = true;
    message.handle = static_cast<std::uint64_t>(raw->sourceid);
    message.absolute = is_absolute(raw->sourceid);
    // Valuators 0 and 1 are the device's X and Y axes; the values present are
    // packed in mask order.
    const double* value = raw->raw_values;
    const int count = std::min(raw->valuators.mask_len * 8, 2);
    for (int axis = 0; axis < count; ++axis) {
        if (!XIMaskIsSet(raw->valuators.mask, axis)) {
            continue;
        }
        (axis == 0 ? message.x : message.y) = to_count(*value++);
    }
    return message;
}

bool X11RawInput::is_absolute(int device) {
    if (const auto known = absolute_.find(device); known != absolute_.end()) {
        return known->second;
    }
    bool absolute = false;
    int count = 0;
    const ErrorTrap trap(gdk_display_);
    if (XIDeviceInfo* info = XIQueryDevice(display_, device, &count)) {
        for (int i = 0; i < info->num_classes; ++i) {
            const XIAnyClassInfo* any = info->classes[i];
            if (any->type != XIValuatorClass) {
                continue;
            }
            const auto* valuator = reinterpret_cast<const XIValuatorClassInfo*>(any);
            if (valuator->number <= 1 && valuator->mode == XIModeAbsolute) {
                absolute = true;
            }
        }
        XIFreeDeviceInfo(info);
    }
    absolute_.emplace(device, absolute);
    return absolute;
}

Result<std::string> X11RawInput::identify(std::uint64_t device) {
    if (opcode_ < 0 || device > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
        return failure("no such input device");
    }
    int count = 0;
    const ErrorTrap trap(gdk_display_);
    XIDeviceInfo* info = XIQueryDevice(display_, static_cast<int>(device), &count);
    if (info == nullptr || count < 1 || info->name == nullptr || info->name[0] == '\0') {
        if (info != nullptr) {
            XIFreeDeviceInfo(info);
        }
        return failure("no such input device");
    }
    std::string name = info->name;
    XIFreeDeviceInfo(info);
    return name;
}

}  // namespace kelvane::desktop
