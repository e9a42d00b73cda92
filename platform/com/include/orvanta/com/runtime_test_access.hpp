#pragma once
// Read access to the runtime's per-thread originated error, for tests on systems
// where the layer's runtime library stands in for the system's error services.
// Use orvanta::com::last_originated_error() rather than these directly.

#include "orvanta/com/com_api.hpp"

extern "C" {
// FALSE when nothing was originated on this thread; otherwise the code and the
// text, which stays valid until the thread originates or clears again.
ORVANTA_COM_RUNTIME_API BOOL OrvantaComLastOriginatedError(HRESULT* code, const WCHAR** text);
ORVANTA_COM_RUNTIME_API void OrvantaComClearOriginatedError();
#ifdef ORVANTA_FAULT_INJECTION
// The next count task-memory allocations (CoTaskMemAlloc, SHStrDupW) fail, in
// whichever thread and module they happen.
ORVANTA_COM_RUNTIME_API void OrvantaComFailTaskAllocations(ULONG count);
#endif
}
