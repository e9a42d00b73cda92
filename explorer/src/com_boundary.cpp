/*
 * Turns a failure text into wide text, records it for the thread with RoOriginateErrorW and
 * returns the code unchanged. Strings are handed out as SHStrDupW copies, which the caller frees
 * with CoTaskMemFree.
 */
#include "orvanta/explorer/com_boundary.hpp"

#include "orvanta/com/text.hpp"

namespace orvanta::explorer {

HRESULT fail_with_text(HRESULT failure, std::u16string_view text) {
    const com::WideString wide = com::to_wide(text);
    RoOriginateErrorW(failure, 0, wide.c_str());
    return failure;
}

HRESULT hand_out_string(com::WideStringView text, LPWSTR* out) {
    if (out == nullptr) return E_POINTER;
    const com::WideString wide(text);  // zero-terminated
    LPWSTR copy = nullptr;
    const HRESULT hr = SHStrDupW(wide.c_str(), &copy);
    if (FAILED(hr)) return hr;
    *out = copy;
    return S_OK;
}

}  // namespace orvanta::explorer
