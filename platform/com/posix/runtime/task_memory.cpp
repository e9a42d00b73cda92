// Task memory and string duplication, shared by the host and the extension.

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "orvanta/com/com_api.hpp"
#include "orvanta/com/runtime_test_access.hpp"

namespace {

#ifdef ORVANTA_FAULT_INJECTION
std::atomic<ULONG> allocations_to_fail{0};

// Takes one pending failure atomically: compare_exchange_weak retries with the reloaded value
// until it wins the decrement or sees 0. Racing threads never consume more failures than were set;
// with a count of 1 and two callers, only one gets true.
bool take_allocation_failure() {
    ULONG left = allocations_to_fail.load(std::memory_order_relaxed);
    while (left > 0 && !allocations_to_fail.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
    }
    return left > 0;
}
#else
bool take_allocation_failure() { return false; }
#endif

}  // namespace

extern "C" {

void* CoTaskMemAlloc(SIZE_T cb) {
    if (take_allocation_failure()) return nullptr;
    // A zero-byte request becomes 1 byte, so that a successful call always returns a non-null
    // pointer.
    return std::malloc(cb == 0 ? 1 : cb);
}

void CoTaskMemFree(void* pv) { std::free(pv); }

HRESULT SHStrDupW(LPCWSTR psz, LPWSTR* ppwsz) {
    if (ppwsz == nullptr) return E_INVALIDARG;
    *ppwsz = nullptr;
    if (psz == nullptr) return E_INVALIDARG;
    // The +1 counts the terminator, so memcpy copies it too: three units of text give 4 units, 8
    // bytes.
    const std::size_t units = std::char_traits<WCHAR>::length(psz) + 1;
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(units * sizeof(WCHAR)));
    if (copy == nullptr) return E_OUTOFMEMORY;
    std::memcpy(copy, psz, units * sizeof(WCHAR));
    *ppwsz = copy;
    return S_OK;
}

#ifdef ORVANTA_FAULT_INJECTION
// Replaces any count still pending rather than adding to it.
void OrvantaComFailTaskAllocations(ULONG count) { allocations_to_fail.store(count, std::memory_order_relaxed); }
#endif

}  // extern "C"
