#pragma once
// Child processes whose standard output the caller needs: the password prompt.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "orvanta/platform/io_error.hpp"

namespace orvanta::platform {

using NativePath = std::filesystem::path;

// Overwrites a buffer through a volatile pointer, so the optimiser keeps the
// stores even though the buffer is freed right after.
inline void wipe_bytes(std::vector<std::uint8_t>& bytes) {
    volatile std::uint8_t* p = bytes.data();
    for (std::size_t i = 0; i < bytes.size(); ++i) p[i] = 0;
}

// Appends to a buffer that may hold a password: when it must grow, the old
// storage is wiped before it is released.
inline void append_secret_bytes(std::vector<std::uint8_t>& buffer, std::span<const std::uint8_t> data) {
    if (buffer.size() + data.size() > buffer.capacity()) {
        std::vector<std::uint8_t> larger;
        larger.reserve(std::max({buffer.capacity() * 2, buffer.size() + data.size(), std::size_t{4096}}));
        larger.assign(buffer.begin(), buffer.end());
        wipe_bytes(buffer);
        buffer.swap(larger);
    }
    buffer.insert(buffer.end(), data.begin(), data.end());
}

// What a finished child left: its exit code and everything it wrote to standard
// output. The output may be a password, so it is wiped when dropped.
struct CapturedOutput {
    int exit_code = -1;  // -1 when the child did not exit normally (ended by a signal)
    std::vector<std::uint8_t> out;

    CapturedOutput() = default;
    CapturedOutput(CapturedOutput&&) noexcept = default;
    CapturedOutput& operator=(CapturedOutput&& other) noexcept {
        if (this != &other) {
            wipe_bytes(out);
            exit_code = other.exit_code;
            out = std::move(other.out);
        }
        return *this;
    }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;
    ~CapturedOutput() { wipe_bytes(out); }
};

// Finds a program given by its bare name with the platform's standard search:
// the running program's own folder first, then (Windows) the system folders,
// then each folder of PATH. The current directory is never searched. Not found
// is NotFound "program not found".
[[nodiscard]] IoResult<NativePath> find_program(const NativePath& name);

// Starts program with the arguments (not counting the program itself), standard
// input from the null device and standard output and error to pipes; drains both
// pipes at once so the child never blocks on a full one, and waits, without a
// time limit, for it to exit. Standard error is read and discarded.
[[nodiscard]] IoResult<CapturedOutput> run_captured(const NativePath& program, std::span<const std::string> arguments);

// Runs the password prompt and returns what it left. Windows runs powershell.exe
// with windows_arguments (which end in the dialog script); posix runs
// orvanta-askpass with "--confirm" in confirmation mode and no argument otherwise.
[[nodiscard]] IoResult<CapturedOutput> run_password_prompt(bool confirm, std::span<const std::string> windows_arguments);

}  // namespace orvanta::platform
