#include "app/undo_image.hpp"

#include <algorithm>

namespace kelvane::app {
namespace {

std::size_t common_prefix(bytes::ConstBytes a, bytes::ConstBytes b) {
    return static_cast<std::size_t>(std::ranges::mismatch(a, b).in1 - a.begin());
}

std::size_t common_suffix(bytes::ConstBytes a, bytes::ConstBytes b) {
    const auto [a_end, b_end] = std::mismatch(a.rbegin(), a.rend(), b.rbegin(), b.rend());
    return static_cast<std::size_t>(a_end - a.rbegin());
}

}  // namespace

UndoImage::UndoImage(bytes::ConstBytes previous, bytes::ConstBytes next)
    : prefix_(common_prefix(previous, next)),
      // The suffix never reaches into the prefix of either image.
      suffix_(common_suffix(previous.subspan(prefix_), next.subspan(prefix_))),
      middle_(previous.begin() + static_cast<std::ptrdiff_t>(prefix_),
              previous.end() - static_cast<std::ptrdiff_t>(suffix_)) {}

driver::ConfigImage UndoImage::restore(bytes::ConstBytes next) const {
    driver::ConfigImage previous;
    driver::reserve_image(previous, prefix_ + middle_.size() + suffix_);
    previous.insert(previous.end(), next.begin(),
                    next.begin() + static_cast<std::ptrdiff_t>(prefix_));
    previous.insert(previous.end(), middle_.begin(), middle_.end());
    previous.insert(previous.end(), next.end() - static_cast<std::ptrdiff_t>(suffix_), next.end());
    return previous;
}

}  // namespace kelvane::app
