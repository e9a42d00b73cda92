// A free-threaded marshaler. There is only one process and apartments do not
// exist here, so marshaling within the process hands over the interface pointer
// itself; other destination contexts are not served.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#include "orvanta/com/com_api.hpp"
#include "orvanta/com/guid.hpp"

namespace {

using orvanta::com::is_null_address;
using orvanta::com::same_guid;

// What MarshalInterface writes: the interface pointer, holding one reference
// until the data is unmarshaled or released, and the marshal flags.
struct MarshalData {
    // The reference taken in MarshalInterface by QueryInterface. The stream carries this raw
    // pointer value, so the record only means something inside the same process.
    IUnknown* itf;
    // Decides at unmarshaling time how the reference is handled. With MSHLFLAGS_NORMAL the
    // reference is consumed by one unmarshaling; the table flags keep it until ReleaseMarshalData.
    DWORD flags;
};

// Same-process destinations are the only ones served, because a pointer in MarshalData is useless
// elsewhere. For local, no-shared-memory and other-machine contexts the marshal methods answer
// E_NOTIMPL.
bool in_process(DWORD context) { return context == MSHCTX_INPROC || context == MSHCTX_CROSSCTX; }

// Reads exactly one MarshalData record. A failing Read passes its own code through, while a short
// read or a null pointer gives E_UNEXPECTED. Callers can therefore QueryInterface or Release
// data.itf without checking it again.
HRESULT read_data(IStream* stream, MarshalData& data) {
    if (stream == nullptr) return E_POINTER;
    ULONG read = 0;
    const HRESULT hr = stream->Read(&data, sizeof data, &read);
    if (FAILED(hr)) return hr;
    return read == sizeof data && data.itf != nullptr ? S_OK : E_UNEXPECTED;
}

// The count starts at 1, and that reference is the one CoCreateFreeThreadedMarshaler hands to its
// caller.
class FreeThreadedMarshaler final : public IMarshal {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (is_null_address(&riid) || out == nullptr) return E_POINTER;
        // IAgileObject gets the same IMarshal pointer, since the marker adds no methods of its
        // own.
        if (same_guid(riid, orvanta::com::iid_unknown) || same_guid(riid, orvanta::com::iid_marshal) ||
            same_guid(riid, orvanta::com::iid_agile_object)) {
            *out = static_cast<IMarshal*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Relaxed ordering is enough for increments. The acquire-release decrement in Release makes
    // every thread's earlier use of the object happen before the delete.
    ULONG STDMETHODCALLTYPE AddRef() override { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetUnmarshalClass(REFIID, void*, DWORD context, void*, DWORD,
                                                CLSID* cid) override {
        if (cid == nullptr) return E_POINTER;
        if (!in_process(context)) return E_NOTIMPL;
        *cid = orvanta::com::clsid_in_proc_free_marshaler;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMarshalSizeMax(REFIID, void*, DWORD context, void*, DWORD, DWORD* size) override {
        if (size == nullptr) return E_POINTER;
        if (!in_process(context)) return E_NOTIMPL;
        *size = sizeof(MarshalData);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE MarshalInterface(IStream* stream, REFIID riid, void* pv, DWORD context, void*,
                                               DWORD flags) override {
        if (stream == nullptr || pv == nullptr || is_null_address(&riid)) return E_POINTER;
        if (!in_process(context)) return E_NOTIMPL;
        MarshalData data{nullptr, flags};
        // On success data.itf holds a new reference, which travels in the stream.
        HRESULT hr = static_cast<IUnknown*>(pv)->QueryInterface(riid, reinterpret_cast<void**>(&data.itf));
        if (FAILED(hr)) return hr;
        ULONG written = 0;
        hr = stream->Write(&data, sizeof data, &written);
        // When the write fails or is short, the reference is released here, because nothing could
        // ever unmarshal it.
        if (FAILED(hr) || written != sizeof data) {
            data.itf->Release();
            return FAILED(hr) ? hr : E_UNEXPECTED;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE UnmarshalInterface(IStream* stream, REFIID riid, void** out) override {
        // *out is cleared before the stream is read, so every failure leaves it null.
        if (out == nullptr || is_null_address(&riid)) return E_POINTER;
        *out = nullptr;
        MarshalData data{};
        const HRESULT read = read_data(stream, data);
        if (FAILED(read)) return read;
        const HRESULT hr = data.itf->QueryInterface(riid, out);
        // Normal marshaling is used up by its one unmarshaling; table marshaling
        // keeps its reference until ReleaseMarshalData.
        if (data.flags == MSHLFLAGS_NORMAL) data.itf->Release();
        return hr;
    }
    // Gives up the reference held by the marshal data, which is how table-marshaled data ends.
    HRESULT STDMETHODCALLTYPE ReleaseMarshalData(IStream* stream) override {
        MarshalData data{};
        const HRESULT read = read_data(stream, data);
        if (FAILED(read)) return read;
        data.itf->Release();
        return S_OK;
    }
    // There is nothing to disconnect, since holders have the object's own pointer rather than a
    // proxy.
    HRESULT STDMETHODCALLTYPE DisconnectObject(DWORD) override { return S_OK; }

private:
    std::atomic<ULONG> count_{1};
};

}  // namespace

// Aggregation is refused. *ppunkMarshal is cleared before any other failure, so a caller never
// sees a stale pointer.
extern "C" HRESULT CoCreateFreeThreadedMarshaler(IUnknown* punkOuter, IUnknown** ppunkMarshal) {
    if (ppunkMarshal == nullptr) return E_POINTER;
    *ppunkMarshal = nullptr;
    if (punkOuter != nullptr) return CLASS_E_NOAGGREGATION;
    auto* marshaler = new (std::nothrow) FreeThreadedMarshaler;
    if (marshaler == nullptr) return E_OUTOFMEMORY;
    *ppunkMarshal = marshaler;
    return S_OK;
}
