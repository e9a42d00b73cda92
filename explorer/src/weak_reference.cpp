/*
 * Holds the strong count of an object that has handed out a weak reference, plus a weak count that
 * decides the block's own lifetime. Source answers for the owner and hands out the embedded
 * Reference, raising the weak count each time. Reference lives while weak holders keep it. Its
 * Resolve returns a strong pointer only while the owner still has strong references.
 */
#include "orvanta/explorer/weak_reference.hpp"

#include "orvanta/com/guid.hpp"

namespace orvanta::explorer {

WeakReferenceBlock::WeakReferenceBlock(IUnknown* owner, ULONG strong_count) noexcept
    : strong(strong_count), owner_(owner) {}

ULONG WeakReferenceBlock::add_weak() noexcept { return weak_.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG WeakReferenceBlock::release_weak() noexcept {
    const ULONG left = weak_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

HRESULT WeakReferenceBlock::Source::QueryInterface(REFIID riid, void** out) {
    if (com::is_null_address(&riid) || out == nullptr) return E_POINTER;
    // Queries and counts both go to the owner, so Source shares the owner's identity.
    return block_.owner_->QueryInterface(riid, out);
}

ULONG WeakReferenceBlock::Source::AddRef() { return block_.owner_->AddRef(); }

ULONG WeakReferenceBlock::Source::Release() { return block_.owner_->Release(); }

HRESULT WeakReferenceBlock::Source::GetWeakReference(IWeakReference** out) {
    if (out == nullptr) return E_POINTER;
    block_.add_weak();
    *out = &block_.reference_;
    return S_OK;
}

HRESULT WeakReferenceBlock::Reference::QueryInterface(REFIID riid, void** out) {
    if (com::is_null_address(&riid) || out == nullptr) return E_POINTER;
    // The Reference has its own identity: it answers only these three interfaces and is counted on
    // the weak count, not on the owner's.
    if (com::same_guid(riid, com::iid_unknown) || com::same_guid(riid, com::iid_weak_reference) ||
        com::same_guid(riid, com::iid_agile_object)) {
        *out = static_cast<IWeakReference*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG WeakReferenceBlock::Reference::AddRef() { return block_.add_weak(); }

ULONG WeakReferenceBlock::Reference::Release() { return block_.release_weak(); }

HRESULT WeakReferenceBlock::Reference::Resolve(REFIID riid, IInspectable** out) {
    if (com::is_null_address(&riid) || out == nullptr) return E_POINTER;
    *out = nullptr;
    // Raise the count only while it is above zero: an object whose last strong
    // reference is gone is being destroyed and must not come back.
    ULONG count = block_.strong.load(std::memory_order_relaxed);
    do {
        // A dead owner yields S_OK with a null pointer, not an error.
        if (count == 0) return S_OK;
    } while (!block_.strong.compare_exchange_weak(count, count + 1, std::memory_order_acquire,
                                                  std::memory_order_relaxed));
    const HRESULT hr = block_.owner_->QueryInterface(riid, reinterpret_cast<void**>(out));
    // On success, QueryInterface took its own reference, so the one raised above is dropped again
    // here.
    block_.owner_->Release();
    return hr;
}

}  // namespace orvanta::explorer
