#include "os/memory.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace kelvane::os {

void prefer_large_pages(void* data, std::size_t size) noexcept {
#ifdef MADV_HUGEPAGE
    // Only whole large pages inside the buffer can be backed by one; the
    // advice never reaches memory the buffer does not own.
    constexpr std::uintptr_t large_page = std::uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + large_page - 1) & ~(large_page - 1);
    const std::uintptr_t last = (begin + size) & ~(large_page - 1);
    if (size < large_page || last <= first) {
        return;
    }
    // Advice only: a system without transparent large pages refuses it, and
    // the buffer works as before.
    (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

}  // namespace kelvane::os
