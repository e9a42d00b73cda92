// Task memory and string duplication, shared by the host and the extension.

#include <cstdlib>
#include <cstring>
#include <string>

#include "orvanta/com/com_api.hpp"

extern "C" {

void* CoTaskMemAlloc(SIZE_T cb) { return std::malloc(cb == 0 ? 1 : cb); }

void CoTaskMemFree(void* pv) { std::free(pv); }

HRESULT SHStrDupW(LPCWSTR psz, LPWSTR* ppwsz) {
    if (ppwsz == nullptr) return E_INVALIDARG;
    *ppwsz = nullptr;
    if (psz == nullptr) return E_INVALIDARG;
    const std::size_t units = std::char_traits<WCHAR>::length(psz) + 1;
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(units * sizeof(WCHAR)));
    if (copy == nullptr) return E_OUTOFMEMORY;
    std::memcpy(copy, psz, units * sizeof(WCHAR));
    *ppwsz = copy;
    return S_OK;
}

}  // extern "C"
