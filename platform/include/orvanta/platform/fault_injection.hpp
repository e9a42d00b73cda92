#pragma once
// Test-only fault injection: a test can ask the platform layer to fail the Nth
// call of one kind with a chosen OS error. In builds without
// ORVANTA_FAULT_INJECTION every check is a constant "no fault".

#include <cstdint>
#include <optional>

#include "orvanta/platform/io_error.hpp"

namespace orvanta::platform::fault {

enum class Operation : std::uint8_t { Write, Create, Rename, Metadata };

#ifdef ORVANTA_FAULT_INJECTION
// Fails the nth (1-based) future call of op with the OS error code; 0 disarms.
void arm(Operation op, std::uint64_t nth, int os_code);
void disarm_all();
// Counts a call of op and returns the injected error when it is the armed one.
[[nodiscard]] std::optional<IoError> check(Operation op);
// How many calls of op have been counted so far, armed or not, so that a test
// can size a sweep over every call one run makes.
[[nodiscard]] std::uint64_t calls(Operation op);
#else
inline void arm(Operation, std::uint64_t, int) {}
inline void disarm_all() {}
[[nodiscard]] inline std::optional<IoError> check(Operation) { return std::nullopt; }
[[nodiscard]] inline std::uint64_t calls(Operation) { return 0; }
#endif

}  // namespace orvanta::platform::fault
