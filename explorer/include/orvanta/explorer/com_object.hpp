#pragma once
// What every object of the extension shares: an IInspectable identity beside its
// own interface, atomic reference counts with weak references, and the
// interface queries of the COM rules.

#include <new>
#include <utility>

#include "orvanta/com/com_api.hpp"
#include "orvanta/com/guid.hpp"
#include "orvanta/explorer/marshal_forwarder.hpp"
#include "orvanta/explorer/reference_count.hpp"
#include "orvanta/explorer/weak_reference.hpp"

namespace orvanta::explorer {

// Derived is the final class; Interface its own interface, identified by Iid.
template <class Derived, class Interface, const IID& Iid>
class ComObject : public Interface, public IInspectable {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (com::is_null_address(&riid) || out == nullptr) return E_POINTER;
        if (com::same_guid(riid, com::iid_unknown) || com::same_guid(riid, com::iid_inspectable) ||
            com::same_guid(riid, com::iid_agile_object)) {
            *out = identity();
            AddRef();
            return S_OK;
        }
        if (com::same_guid(riid, Iid)) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        if (com::same_guid(riid, com::iid_marshal)) return create_marshal_forwarder(identity(), out);
        if (com::same_guid(riid, com::iid_weak_reference_source)) {
            WeakReferenceBlock* block = count_.weak_block(identity());
            if (block == nullptr) {
                *out = nullptr;
                return E_OUTOFMEMORY;
            }
            *out = block->source();
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return count_.add_ref(); }

    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = count_.release();
        if (left == 0) delete static_cast<Derived*>(this);
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetIids(ULONG* iid_count, IID** iids) override {
        if (iid_count == nullptr || iids == nullptr) return E_POINTER;
        *iid_count = 0;
        *iids = nullptr;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING* class_name) override {
        if (class_name == nullptr) return E_POINTER;
        *class_name = nullptr;  // the empty string
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel* trust_level) override {
        if (trust_level == nullptr) return E_POINTER;
        *trust_level = BaseTrust;
        return S_OK;
    }

    // Makes a new object, asks it for *riid into *out and drops the creating
    // reference, so a failed query destroys the object at once. A null riid or
    // out is refused before anything is made.
    template <class... Args>
    [[nodiscard]] static HRESULT create(const IID* riid, void** out, Args&&... args) noexcept {
        if (com::is_null_address(riid) || out == nullptr) return E_POINTER;
        auto* object = new (std::nothrow) Derived(std::forward<Args>(args)...);
        if (object == nullptr) {
            *out = nullptr;
            return E_OUTOFMEMORY;
        }
        const HRESULT hr = object->QueryInterface(*riid, out);
        object->Release();
        return hr;
    }

protected:
    ComObject() noexcept = default;
    ~ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

private:
    IUnknown* identity() noexcept { return static_cast<IInspectable*>(this); }

    ReferenceCount count_;
};

}  // namespace orvanta::explorer
