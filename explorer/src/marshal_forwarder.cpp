/*
 * Creates an IMarshal object that hands all marshaling work to the system free-threaded marshaler
 * and answers interface queries through an owning object. create_marshal_forwarder builds the
 * free-threaded marshaler and takes its IMarshal. It passes that and the owner to a
 * MarshalForwarder, which keeps a reference on both until its own count drops to zero. Each
 * IMarshal method passes its arguments straight through, while identity and every other interface
 * come from the owner.
 */
#include "orvanta/explorer/marshal_forwarder.hpp"

#include <atomic>
#include <new>

#include "orvanta/com/guid.hpp"

namespace orvanta::explorer {

namespace {

// A part of the owner: queries go to the owner, so identity holds; the forwarder
// counts its own references and holds one on the owner.
class MarshalForwarder final : public IMarshal {
public:
    MarshalForwarder(IUnknown* owner, IMarshal* marshaler) noexcept : owner_(owner), marshaler_(marshaler) {
        // The owner must outlive the forwarder, and this reference keeps it alive; the destructor
        // drops it again.
        owner_->AddRef();
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (com::is_null_address(&riid) || out == nullptr) return E_POINTER;
        return owner_->QueryInterface(riid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The acq_rel decrement makes the thread that reaches zero see every earlier write before
        // the destructor runs. The increment in AddRef needs no such ordering.
        const ULONG left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetUnmarshalClass(REFIID riid, void* pv, DWORD context, void* context_data,
                                                DWORD flags, CLSID* cid) override {
        return marshaler_->GetUnmarshalClass(riid, pv, context, context_data, flags, cid);
    }
    HRESULT STDMETHODCALLTYPE GetMarshalSizeMax(REFIID riid, void* pv, DWORD context, void* context_data,
                                                DWORD flags, DWORD* size) override {
        return marshaler_->GetMarshalSizeMax(riid, pv, context, context_data, flags, size);
    }
    HRESULT STDMETHODCALLTYPE MarshalInterface(IStream* stream, REFIID riid, void* pv, DWORD context,
                                               void* context_data, DWORD flags) override {
        return marshaler_->MarshalInterface(stream, riid, pv, context, context_data, flags);
    }
    HRESULT STDMETHODCALLTYPE UnmarshalInterface(IStream* stream, REFIID riid, void** out) override {
        return marshaler_->UnmarshalInterface(stream, riid, out);
    }
    HRESULT STDMETHODCALLTYPE ReleaseMarshalData(IStream* stream) override {
        return marshaler_->ReleaseMarshalData(stream);
    }
    HRESULT STDMETHODCALLTYPE DisconnectObject(DWORD reserved) override {
        return marshaler_->DisconnectObject(reserved);
    }

private:
    ~MarshalForwarder() {
        marshaler_->Release();
        owner_->Release();
    }

    // Starts at 1 for the pointer that create_marshal_forwarder returns, so the caller owns the
    // object without a further AddRef.
    std::atomic<ULONG> count_{1};
    IUnknown* owner_;
    IMarshal* marshaler_;
};

}  // namespace

HRESULT create_marshal_forwarder(IUnknown* owner, void** out) noexcept {
    *out = nullptr;
    IUnknown* unknown = nullptr;
    HRESULT hr = CoCreateFreeThreadedMarshaler(nullptr, &unknown);
    if (FAILED(hr)) return hr;
    IMarshal* marshaler = nullptr;
    // The IUnknown is released once IMarshal is held. From here the forwarder owns the only
    // reference this code keeps on the marshaler.
    hr = unknown->QueryInterface(com::iid_marshal, reinterpret_cast<void**>(&marshaler));
    unknown->Release();
    if (FAILED(hr)) return hr;
    // If allocation fails, the constructor never ran. Only the marshaler needs releasing, because
    // the owner was never AddRef'd.
    auto* forwarder = new (std::nothrow) MarshalForwarder(owner, marshaler);
    if (forwarder == nullptr) {
        marshaler->Release();
        return E_OUTOFMEMORY;
    }
    *out = static_cast<IMarshal*>(forwarder);
    return S_OK;
}

}  // namespace orvanta::explorer
