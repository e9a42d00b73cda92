#pragma once
// IWeakReference and IWeakReferenceSource, written from their documented
// interfaces; used where the system headers do not declare them. Needs IUnknown,
// IInspectable and REFIID declared first.

struct IWeakReference : IUnknown {
    // The object as the asked interface, or null (and S_OK) once it is gone.
    virtual HRESULT STDMETHODCALLTYPE Resolve(REFIID riid, IInspectable** objectReference) = 0;
};

struct IWeakReferenceSource : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetWeakReference(IWeakReference** weakReference) = 0;
};
