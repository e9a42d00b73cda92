#pragma once
// Advice to the system about memory the process still holds.

#include <cstddef>
#include <cstdint>
#include <span>

namespace orvanta::platform {

// The whole pages that lie inside bytes may be taken out of the process's
// memory now: their contents are no longer needed, although the memory stays
// allocated to its owner. What those bytes hold afterwards is unspecified (the
// old values or zeros); they may still be written and read. Partial pages at
// either end are left as they are. Only advice: when the system declines,
// nothing changes.
void release_memory_pages(std::span<std::uint8_t> bytes);

// Hands the free memory of the process's heap back to the system where the
// allocator keeps it for reuse. Worth a call after a large structure is freed
// and before another large one is made, when the allocator would otherwise
// hold both at once. Only advice, like the above.
void release_free_heap();

// The part of bytes that consists of whole pages of the given size.
[[nodiscard]] inline std::span<std::uint8_t> whole_pages_within(std::span<std::uint8_t> bytes,
                                                                std::size_t page_size) {
    const auto start = reinterpret_cast<std::uintptr_t>(bytes.data());
    const std::uintptr_t first = (start + page_size - 1) / page_size * page_size;
    const std::uintptr_t end = (start + bytes.size()) / page_size * page_size;
    if (end <= first) return {};
    return bytes.subspan(first - start, end - first);
}

}  // namespace orvanta::platform
