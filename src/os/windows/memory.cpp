#include "os/memory.hpp"

namespace kelvane::os {

// Windows backs memory with large pages only when it is allocated so
// (VirtualAlloc with MEM_LARGE_PAGES, which needs a privilege users lack);
// memory that exists already cannot be moved onto them.
void prefer_large_pages(void* data, std::size_t size) noexcept {
    (void)data;
    (void)size;
}

}  // namespace kelvane::os
