// Fuzzing entry for page messages: decoding must never crash, and whatever
// decodes must survive the operations that take it. A decoded edit must also
// come back unchanged through its own JSON form.
//
// Each decoded call then runs through the dispatcher against an in-memory
// driver, after an `init`: every reply must be valid UTF-8 JSON, and a write
// reported as done must leave the driver holding the image the program
// believes it holds.
//
// Input: page messages separated by the byte 0x1E. A first segment "!" plus
// one byte chooses the driver: bits 0-1 its image (two profiles and a
// mouse, the default, no profiles, no driver at all), then the stand-in
// driver's faults: readback differs, refused writes, lying counts, wrong
// version, growth after the header, short header.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include "app/app_state.hpp"
#include "app/dispatch.hpp"
#include "app/plot.hpp"
#include "checks.hpp"
#include "driver/config_image.hpp"
#include "memory_port.hpp"
#include "model/conversion.hpp"
#include "support/image_builder.hpp"
#include "wire/decode.hpp"
#include "wire/encode.hpp"
#include "wire/reply.hpp"

namespace {

using namespace kelvane::json;
using namespace kelvane::model;
using namespace kelvane::wire;
using kelvane::app::curve;
using kelvane::app::response_curve;
using kelvane::driver::ConfigImage;

bool finite(const Axis& axis) {
    for (const auto& field : kelvane::engine::param_fields) {
        if (!std::isfinite(axis.params.*field.member)) {
            return false;
        }
    }
    for (const Point& point : axis.points) {
        if (!std::isfinite(point.input) || !std::isfinite(point.output)) {
            return false;
        }
    }
    return true;
}

bool finite(const Edit& edit) {
    return finite(edit.x) && finite(edit.y) && std::isfinite(edit.sensitivity) &&
           std::isfinite(edit.ratio) && std::isfinite(edit.rotation) && std::isfinite(edit.snap);
}

void check_round_trip(const Edit& edit) {
    if (!finite(edit)) {
        return;
    }
    const auto json = parse_json(encode(edit).text);
    if (!json) {
        std::abort();
    }
    const auto back = decode_record<Edit>(*json);
    if (!back || !(*back == edit)) {
        std::abort();
    }
}

constexpr char separator = '\x1e';

std::optional<kelvane::sim::SimulatedDriver> driver_for(std::uint8_t choice) {
    ConfigImage image;
    switch (choice & 3) {
        case 0: {
            image = kelvane::test::build_image(
                {.profiles = {{}, {.name = u"Игровой"}},
                 .devices = {{.name = u"Мышь", .id = u"USB\\VID_046D\\A1"}}});
            break;
        }
        case 1:
            image = kelvane::driver::default_image();
            break;
        case 2:
            image = kelvane::test::build_image({});
            break;
        default:
            return std::nullopt;
    }
    kelvane::sim::Faults faults;
    faults.readback_differs = (choice & 4) != 0;
    faults.refuse_writes = (choice & 8) != 0;
    faults.counts_lie = (choice & 16) != 0;
    if ((choice & 32) != 0) {
        faults.version = {1, 6, 0};
    }
    faults.grow_after_header = (choice & 64) != 0;
    if ((choice & 128) != 0) {
        faults.header_bytes = 20;
    }
    return kelvane::sim::SimulatedDriver(std::move(image), faults);
}

bool setup() {
    // No data folder: the profile operations fail before touching any file.
    for (const char* name : {"LOCALAPPDATA", "XDG_DATA_HOME", "HOME"}) {
        ::unsetenv(name);
    }
    return true;
}

bool writes_driver(std::string_view op) {
    return op == "apply" || op == "undo" || op == "device_apply" || op == "raw_mode";
}

void run(kelvane::app::AppState& state, bool growing, std::uint32_t id, std::string_view op,
         const Json& args) {
    const auto result = kelvane::app::dispatch(state, op, args);
    const std::string reply = encode_reply(Reply{.id = id, .result = result}).text;
    kelvane::fuzz::require(kelvane::fuzz::is_utf8(reply));
    kelvane::fuzz::require(parse_json(reply).has_value());
    if (state.live) {
        kelvane::fuzz::require(kelvane::driver::check_frame_exact(*state.live).has_value());
    }
    // A driver that grows by itself changes after any read; nothing to compare.
    if (result && writes_driver(op) && !growing) {
        const ConfigImage* held = kelvane::fuzz::driver_image();
        kelvane::fuzz::require(held != nullptr && state.live && *held == *state.live);
    }
}

void check_decoded(const Call& call) {
    const ConfigImage base = base_image(std::nullopt);
    if (const auto args = decode_args<EditorArgs>(call.args)) {
        check_round_trip(args->edit);
        (void)response_curve(base, *args);
        (void)curve(base, *args);
    }
    if (const auto args = decode_args<Preset>(call.args)) {
        check_round_trip(args->edit);
    }
    if (const auto args = decode_args<DeviceArgs>(call.args)) {
        (void)set_device(base, args->index, args->config);
    }
    (void)decode_args<Start>(call.args);
    (void)decode_args<RawModeArgs>(call.args);
    (void)decode_args<PreviewArgs>(call.args);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = setup();
    (void)ready;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::uint8_t choice = 0;
    if (rest.size() >= 2 && rest[0] == '!') {
        choice = static_cast<std::uint8_t>(rest[1]);
        const std::size_t end = rest.find(separator);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    kelvane::fuzz::install_driver(driver_for(choice));
    kelvane::app::AppState state;
    const bool growing = (choice & 64) != 0;
    run(state, growing, 0, "init", Json());
    while (!rest.empty()) {
        const std::size_t end = rest.find(separator);
        const std::string_view text = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        const auto call = decode_call(text);
        if (!call) {
            continue;
        }
        check_decoded(*call);
        run(state, growing, call->id, call->op, call->args);
    }
    return 0;
}
