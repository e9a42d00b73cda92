#include <sys/mman.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "orvanta/platform/memory.hpp"

namespace orvanta::platform {

void release_memory_pages(std::span<std::uint8_t> bytes) {
    static const long page_size = ::sysconf(_SC_PAGESIZE);
    if (page_size <= 0) return;
    const std::span<std::uint8_t> pages = whole_pages_within(bytes, static_cast<std::size_t>(page_size));
    if (pages.empty()) return;
    // Private anonymous pages read back as zeros after this; a failure only
    // means the pages stay.
    (void)::madvise(pages.data(), pages.size(), MADV_DONTNEED);
}

void release_free_heap() {
#if defined(__GLIBC__)
    // After a large block was freed, glibc keeps up to twice its size of free
    // heap instead of trimming it; other allocators trim on their own.
    (void)::malloc_trim(0);
#endif
}

}  // namespace orvanta::platform
