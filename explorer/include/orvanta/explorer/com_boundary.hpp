#pragma once
// Rules at the edge between the extension and its COM callers: nothing thrown
// crosses it, and failure texts are attached to the calling thread.

#include <new>
#include <string_view>

#include "orvanta/com/com_api.hpp"
#include "orvanta/com/text.hpp"

namespace orvanta::explorer {

// Runs the body of a COM method. A failed allocation inside it becomes
// E_OUTOFMEMORY instead of ending the host; anything else unexpected, E_UNEXPECTED.
template <class Body>
[[nodiscard]] HRESULT com_boundary(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// Attaches the text to the failure for the calling thread and returns the failure.
HRESULT fail_with_text(HRESULT failure, std::u16string_view text);

// Hands a copy of the text to the caller in *out, allocated as the shell frees
// it. On failure the allocator's result is returned and *out is left as it was.
[[nodiscard]] HRESULT hand_out_string(com::WideStringView text, LPWSTR* out);

}  // namespace orvanta::explorer
