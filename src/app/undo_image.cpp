#include "app/undo_image.hpp"

#include <algorithm>
#include <cstring>

namespace kelvane::app {
namespace {

// Whole blocks are compared by the library's memory comparison, which is
// many times quicker than a byte loop over tens of megabytes; the bytes of
// the first differing block one by one.
constexpr std::size_t block = 4096;

std::size_t common_prefix(bytes::ConstBytes a, bytes::ConstBytes b) {
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t at = 0;
    while (at + block <= shorter && std::memcmp(a.data() + at, b.data() + at, block) == 0) {
        at += block;
    }
    while (at < shorter && a[at] == b[at]) {
        ++at;
    }
    return at;
}

std::size_t common_suffix(bytes::ConstBytes a, bytes::ConstBytes b) {
    const std::size_t shorter = std::min(a.size(), b.size());
    const auto back = [](bytes::ConstBytes bytes, std::size_t count) {
        return bytes.data() + bytes.size() - count;
    };
    std::size_t count = 0;
    while (count + block <= shorter &&
           std::memcmp(back(a, count + block), back(b, count + block), block) == 0) {
        count += block;
    }
    while (count < shorter && a[a.size() - count - 1] == b[b.size() - count - 1]) {
        ++count;
    }
    return count;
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
