#pragma once
// The weak-reference block of an object: it answers IWeakReferenceSource as a
// part of the object and hands out IWeakReference, which does not keep the
// object alive.

#include <atomic>

#include "orvanta/com/com_api.hpp"

namespace orvanta::explorer {

class WeakReferenceBlock {
public:
    WeakReferenceBlock(IUnknown* owner, ULONG strong) noexcept;
    WeakReferenceBlock(const WeakReferenceBlock&) = delete;
    WeakReferenceBlock& operator=(const WeakReferenceBlock&) = delete;

    // The owner's strong count, once the block exists.
    std::atomic<ULONG> strong;

    // The IWeakReferenceSource of the owner, without adding a reference.
    [[nodiscard]] IWeakReferenceSource* source() noexcept { return &source_; }
    // Called by the owner when it is destroyed: drops the owner's hold on the block.
    void release_owner_hold() noexcept { release_weak(); }

private:
    ~WeakReferenceBlock() = default;

    // The part of the owner that hands out weak references. Identity and strong
    // references are the owner's.
    class Source final : public IWeakReferenceSource {
    public:
        explicit Source(WeakReferenceBlock& block) noexcept : block_(block) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
        ULONG STDMETHODCALLTYPE AddRef() override;
        ULONG STDMETHODCALLTYPE Release() override;
        HRESULT STDMETHODCALLTYPE GetWeakReference(IWeakReference** out) override;

    private:
        WeakReferenceBlock& block_;
    };

    // The weak reference itself, counted on its own.
    class Reference final : public IWeakReference {
    public:
        explicit Reference(WeakReferenceBlock& block) noexcept : block_(block) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
        ULONG STDMETHODCALLTYPE AddRef() override;
        ULONG STDMETHODCALLTYPE Release() override;
        HRESULT STDMETHODCALLTYPE Resolve(REFIID riid, IInspectable** out) override;

    private:
        WeakReferenceBlock& block_;
    };

    ULONG add_weak() noexcept;
    ULONG release_weak() noexcept;

    IUnknown* owner_;
    // One hold for the living owner plus one per weak reference handed out.
    std::atomic<ULONG> weak_{1};
    Source source_{*this};
    Reference reference_{*this};
};

}  // namespace orvanta::explorer
