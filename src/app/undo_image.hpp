#pragma once

// The configuration a commit replaced, kept as what differs from the one that
// replaced it. A commit changes a record or two; a second whole image of up
// to 64 MiB would double what the program holds.

#include <cstddef>

#include "driver/config_image.hpp"
#include "engine/bytes.hpp"

namespace kelvane::app {

class UndoImage {
  public:
    // What turns `next` back into `previous`.
    UndoImage(bytes::ConstBytes previous, bytes::ConstBytes next);

    // `previous`, given the `next` this was made against.
    [[nodiscard]] driver::ConfigImage restore(bytes::ConstBytes next) const;

  private:
    // `previous` is `next`'s first `prefix_` bytes, then `middle_`, then
    // `next`'s last `suffix_` bytes.
    std::size_t prefix_;
    std::size_t suffix_;
    driver::ConfigImage middle_;
};

}  // namespace kelvane::app
