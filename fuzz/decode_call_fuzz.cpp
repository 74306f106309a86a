// Fuzzing entry for page messages: decoding must never crash, and whatever
// decodes must survive the operations that take it. A decoded edit must also
// come back unchanged through its own JSON form.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "driver/config_image.hpp"
#include "wire/conversion.hpp"
#include "wire/decode.hpp"
#include "wire/encode.hpp"
#include "wire/plot.hpp"

namespace {

using namespace kelvane::wire;

bool finite(const Axis& axis) {
    const Params& p = axis.params;
    for (const double value :
         {p.offset, p.output_offset, p.acceleration, p.decay, p.gamma, p.motivity, p.exponent,
          p.scale, p.power, p.limit, p.sync, p.smooth, p.cap_in, p.cap_out}) {
        if (!std::isfinite(value)) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto call = decode_call(text);
    if (!call) {
        return 0;
    }
    const ConfigImage base = base_image(std::nullopt);
    if (const auto args = decode_args<EditorArgs>(call->args)) {
        check_round_trip(args->edit);
        (void)response_curve(base, *args);
        (void)curve(base, *args);
    }
    if (const auto args = decode_args<Preset>(call->args)) {
        check_round_trip(args->edit);
    }
    if (const auto args = decode_args<DeviceArgs>(call->args)) {
        (void)set_device(base, args->index, args->config);
    }
    (void)decode_args<Start>(call->args);
    (void)decode_args<Raw>(call->args);
    return 0;
}
