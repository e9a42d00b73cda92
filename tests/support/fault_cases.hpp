#pragma once
// The injected failures every fault sweep tries, with the report each one must
// produce, and readable names for the kinds of call that can be failed.

#include <cerrno>
#include <iterator>

#include "orvanta/platform/fault_injection.hpp"

namespace orvanta::test {

struct Fault {
    int code;
    const char* message;
};

inline constexpr Fault kFaults[] = {
    {ENOSPC, "I/O error: No space left on device (os error 28)"},
    {EIO, "I/O error: Input/output error (os error 5)"},
    {EACCES, "I/O error: Permission denied (os error 13)"},
};

inline constexpr const char* operation_name(platform::fault::Operation op) {
    using platform::fault::Operation;
    switch (op) {
    case Operation::Write: return "write";
    case Operation::Create: return "create";
    case Operation::Rename: return "rename";
    case Operation::Metadata: return "metadata";
    }
    return "?";
}

}  // namespace orvanta::test
