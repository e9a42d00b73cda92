#pragma once
// The injected failures every fault sweep tries, with the report each one must
// produce, and readable names for the kinds of call that can be failed.

#include <cerrno>
#include <iterator>
#include <string>

#include "orvanta/platform/fault_injection.hpp"

namespace orvanta::test {

// A fault is armed with its posix number on every system; the backend fails
// the call with its own system's matching error, whose text the report shows.
struct Fault {
    int code;
    [[nodiscard]] std::string message() const {
        return "I/O error: " + platform::IoError::from_os(platform::fault::os_code_for(code)).message();
    }
};

inline constexpr Fault kFaults[] = {{ENOSPC}, {EIO}, {EACCES}};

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
