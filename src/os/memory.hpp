#pragma once

// Buffers of tens of megabytes (a configuration image, the JSON that shows
// it) are filled once, front to back. Where the system can back them with
// large pages, filling one takes a page fault per 2 MiB instead of one per
// 4 KiB, which on a virtual machine is most of the cost of the fill.

#include <cstddef>

namespace kelvane::os {

// A hint for memory not yet written: `size` bytes from `data`, which the
// caller owns. Nothing changes where the system declines it or has no such
// pages. Defined by the platform's own file.
void prefer_large_pages(void* data, std::size_t size) noexcept;

}  // namespace kelvane::os
