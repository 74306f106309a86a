#pragma once

// The driver's side of the three control requests, holding one image, with
// switchable faults for tests.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "driver/config_image.hpp"
#include "engine/bytes.hpp"

namespace kelvane::sim {

struct Faults {
    std::array<std::uint32_t, 3> version{1, 7, 0};
    std::uint32_t version_bytes = 12;           // bytes of the version reply filled and reported
    std::optional<std::uint32_t> header_bytes;  // count reported for a 40-byte read
    bool grow_after_header = false;
    bool counts_lie = false;
    bool refuse_writes = false;
    bool readback_differs = false;
};

struct Answer {
    int error = 0;                   // errno, 0 on success
    std::vector<std::uint8_t> data;  // the reported bytes, unless `view` is set
    // The reported bytes as a view of the held image, for a plain read: no
    // copy of up to 64 MiB per read. Valid until the next request is answered.
    std::optional<bytes::ConstBytes> view = std::nullopt;

    [[nodiscard]] bytes::ConstBytes reported() const {
        return view ? *view : bytes::ConstBytes(data);
    }
};

class SimulatedDriver {
  public:
    SimulatedDriver(driver::ConfigImage image, Faults faults)
        : image_(std::move(image)), faults_(faults) {}

    [[nodiscard]] Answer answer(std::uint32_t code, bytes::ConstBytes input,
                                std::uint32_t output_size);

    [[nodiscard]] const driver::ConfigImage& image() const { return image_; }

  private:
    Answer version(std::uint32_t output_size) const;
    Answer read(std::uint32_t output_size);
    Answer write(bytes::ConstBytes input);
    void grow();

    driver::ConfigImage image_;
    Faults faults_;
};

}  // namespace kelvane::sim
