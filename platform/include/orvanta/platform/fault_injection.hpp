#pragma once
// Test-only fault injection: a test can ask the platform layer to fail the Nth
// call of one kind with a chosen OS error. In builds without
// ORVANTA_FAULT_INJECTION every check is a constant "no fault".

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "orvanta/platform/file.hpp"
#include "orvanta/platform/io_error.hpp"

namespace orvanta::platform::fault {

enum class Operation : std::uint8_t { Write, Create, Rename, Metadata };

// Stand-ins for read_zone_mark and write_zone_mark, so that the code carrying
// a file's zone mark can be tested on systems that have no such mark. An
// empty function leaves that call to the system.
struct ZoneMarkCalls {
    std::function<std::optional<std::vector<std::uint8_t>>(const File&)> read;
    std::function<IoResult<void>(const File&, std::span<const std::uint8_t>)> write;
};

#ifdef ORVANTA_FAULT_INJECTION
// Fails the nth (1-based) future call of op; 0 disarms. The error is given by
// its posix number (ENOSPC, EIO, EACCES, ENOENT, EEXIST, ...) on every system:
// the backend reports the matching error of its own system, see os_code_for.
void arm(Operation op, std::uint64_t nth, int errno_code);
void disarm_all();
// Counts a call of op and returns the injected error when it is the armed one.
[[nodiscard]] std::optional<IoError> check(Operation op);
// How many calls of op have been counted so far, armed or not, so that a test
// can size a sweep over every call one run makes.
[[nodiscard]] std::uint64_t calls(Operation op);
// Replaces the zone mark calls until the next call (empty ones restore the system's).
void replace_zone_mark_calls(ZoneMarkCalls calls);
[[nodiscard]] const ZoneMarkCalls& zone_mark_calls();
#else
inline void arm(Operation, std::uint64_t, int) {}
inline void disarm_all() {}
[[nodiscard]] inline std::optional<IoError> check(Operation) { return std::nullopt; }
[[nodiscard]] inline std::uint64_t calls(Operation) { return 0; }
[[nodiscard]] inline const ZoneMarkCalls& zone_mark_calls() {
    static const ZoneMarkCalls none;
    return none;
}
#endif

// The system error an injected posix error number stands for: the number
// itself on posix; on Windows the matching Win32 code (ENOSPC ->
// ERROR_DISK_FULL, EIO -> ERROR_IO_DEVICE, EACCES -> ERROR_ACCESS_DENIED, ...).
// Tests build the message they expect from it.
[[nodiscard]] int os_code_for(int errno_code);

}  // namespace orvanta::platform::fault
