#pragma once
// The strong reference count of a COM object, with room for weak references.
//
// Until a weak reference is asked for, the count lives in the object. The first
// request moves it into a separately allocated block that outlives the object
// for as long as weak references exist, so a weak reference can test and raise
// the count without touching freed memory. The move happens once and is never
// undone, and every change is atomic, so any thread may call at any time.

#include <atomic>
#include <cstdint>

#include "orvanta/com/com_api.hpp"

namespace orvanta::explorer {

class WeakReferenceBlock;

class ReferenceCount {
public:
    ReferenceCount() noexcept = default;
    ~ReferenceCount();
    ReferenceCount(const ReferenceCount&) = delete;
    ReferenceCount& operator=(const ReferenceCount&) = delete;

    ULONG add_ref() noexcept;
    // The new count; 0 means the owner must now destroy itself.
    ULONG release() noexcept;

    // The block of weak references, created on first use for the owner whose
    // identity is given; null when it cannot be allocated.
    WeakReferenceBlock* weak_block(IUnknown* owner) noexcept;

private:
    // The count shifted left by one, or the block's address with the low bit set.
    std::atomic<std::uintptr_t> word_{std::uintptr_t{1} << 1};
};

}  // namespace orvanta::explorer
