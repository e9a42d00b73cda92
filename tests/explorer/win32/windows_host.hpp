#pragma once
// What the Windows test host adds to the common one: the real programs and
// files that ship beside the module, and the runs of the fake command program.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "extension_host.hpp"

namespace orvanta::explorer_test {

// The built orvanta-shell.exe and the icon that ships beside the module.
[[nodiscard]] fs::path real_shell();
[[nodiscard]] fs::path icon_file();

// The path of a loaded module as the system reports it.
[[nodiscard]] fs::path loaded_module_path(const LoadedExtension& extension);

// The error text a loaded module last attached to a failure on the calling
// thread. The host points each module's import of RoOriginateErrorW at its own
// recorder: Wine's runtime has the function only as a stub that raises an
// exception, and the recorder shows on every system exactly what the module passed.
struct OriginatedError {
    HRESULT code = S_OK;
    std::u16string text;
};
[[nodiscard]] std::optional<OriginatedError> last_originated_error();
void clear_originated_error();

// One run of the fake command program.
struct ShellRun {
    std::string command_line;       // as the process received it
    std::vector<std::string> args;  // as the system's splitting sees it, argument 0 included
    bool done = false;
};

// The runs recorded in the folder so far, in the order they were started.
[[nodiscard]] std::vector<ShellRun> recorded_runs(const fs::path& folder);
// Waits (bounded) until the folder holds at least that many recorded runs.
[[nodiscard]] std::vector<ShellRun> wait_for_runs(const fs::path& folder, std::size_t count);

// UTF-8 of UTF-16 text, and back.
[[nodiscard]] std::string utf8(std::u16string_view text);
[[nodiscard]] std::u16string utf16(std::string_view text);
[[nodiscard]] std::string path_utf8(const fs::path& path);

}  // namespace orvanta::explorer_test
