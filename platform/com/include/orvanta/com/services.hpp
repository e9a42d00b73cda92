#pragma once
// The operating-system services the Explorer extension needs, behind one
// interface with a backend per system.

#include <filesystem>
#include <optional>

#include "orvanta/com/text.hpp"

namespace orvanta::com {

// The full path of the module that contains the given instance handle; nothing
// when the system cannot tell.
[[nodiscard]] std::optional<std::filesystem::path> module_file_name(HINSTANCE module);
// The full path of the host process's executable; nothing when it cannot be had.
[[nodiscard]] std::optional<std::filesystem::path> host_executable_path();
// The file name of the command program, as it ships beside the extension.
[[nodiscard]] std::filesystem::path shell_program_file_name();

// The user's interface language as a Windows language identifier (the primary
// language in the low 10 bits). Read afresh at every call.
[[nodiscard]] LANGID user_interface_language();

// A native path as text, with each part that is not valid Unicode shown as U+FFFD.
[[nodiscard]] WideString path_text(const std::filesystem::path& path);

// Starts the program with the given command line (argument 0 included, quoted by
// the Windows rules), the host's environment, current folder and standard
// streams, and lets it run: nothing waits for it and nothing of it is kept.
// False when the process cannot be created.
[[nodiscard]] bool start_detached(const std::filesystem::path& program, WideStringView command_line);

// The error last originated on the calling thread (RoOriginateErrorW), for tests.
struct OriginatedError {
    HRESULT code = S_OK;
    WideString text;
};
[[nodiscard]] std::optional<OriginatedError> last_originated_error();
void clear_originated_error();

}  // namespace orvanta::com
