// The error text originated for a thread, kept where the host can read it.

#include "orvanta/com/com_api.hpp"
#include "orvanta/com/runtime_test_access.hpp"
#include "orvanta/com/text.hpp"

namespace {

// The set flag tells an originated error apart from nothing originated, which the code and text
// alone cannot do.
struct ThreadError {
    bool set = false;
    HRESULT code = S_OK;
    orvanta::com::WideString text;
};

thread_local ThreadError thread_error;

}  // namespace

extern "C" {

// A length of 0 reads up to the terminator, and a null message records an empty text. Each failing
// code replaces the thread's earlier error.
BOOL RoOriginateErrorW(HRESULT error, UINT length, PCWSTR message) {
    if (SUCCEEDED(error)) return FALSE;
    orvanta::com::WideStringView text;
    if (message != nullptr) text = length == 0 ? orvanta::com::WideStringView(message)
                                               : orvanta::com::WideStringView(message, length);
    thread_error.set = true;
    thread_error.code = error;
    thread_error.text.assign(text);
    return TRUE;
}

BOOL OrvantaComLastOriginatedError(HRESULT* code, const WCHAR** text) {
    if (!thread_error.set) return FALSE;
    if (code != nullptr) *code = thread_error.code;
    if (text != nullptr) *text = thread_error.text.c_str();
    return TRUE;
}

// Resetting to a default ThreadError makes OrvantaComLastOriginatedError return FALSE until the
// next originate.
void OrvantaComClearOriginatedError() { thread_error = ThreadError{}; }

}  // extern "C"
