#pragma once
// Process-wide services: random bytes, process id, standard streams, arguments.

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace orvanta::platform {

using NativePath = std::filesystem::path;

// 16 bytes from the system's random generator. It cannot fail.
void fill_random(std::span<std::uint8_t, 16> out);
[[nodiscard]] std::array<std::uint8_t, 16> random_16();

[[nodiscard]] std::uint32_t current_process_id();

// Prepares the process for a program without a console: writes to a closed or
// missing standard stream, or to a broken pipe, must not end it.
void prepare_standard_streams();
// Writes to standard output or standard error; failures are ignored.
void write_stdout(std::string_view text);
void write_stderr(std::string_view text);
void flush_stdout();

// The process arguments as native strings, argument 0 included.
[[nodiscard]] std::vector<NativePath> process_arguments(int argc, char** argv);

// The full path of the running program.
[[nodiscard]] NativePath current_executable_path();

}  // namespace orvanta::platform
