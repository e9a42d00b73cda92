#include "win32.hpp"

#include <malloc.h>

#include "orvanta/platform/memory.hpp"

namespace orvanta::platform {

void release_memory_pages(std::span<std::uint8_t> bytes) {
    static const std::size_t page_size = [] {
        SYSTEM_INFO info{};
        ::GetSystemInfo(&info);
        return static_cast<std::size_t>(info.dwPageSize);
    }();
    if (page_size == 0) return;
    const std::span<std::uint8_t> pages = whole_pages_within(bytes, page_size);
    if (pages.empty()) return;
    // MEM_RESET marks the contents as not worth keeping; unlocking pages that
    // are not locked then takes them out of the working set (it reports
    // ERROR_NOT_LOCKED, which is expected). Both are advice; failures change nothing.
    if (::VirtualAlloc(pages.data(), pages.size(), MEM_RESET, PAGE_READWRITE) == nullptr) return;
    (void)::VirtualUnlock(pages.data(), pages.size());
}

void release_free_heap() { (void)::_heapmin(); }

}  // namespace orvanta::platform
