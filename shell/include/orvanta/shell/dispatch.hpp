#pragma once
// The command line contract: the command word selects one flow.

#include <filesystem>
#include <vector>

#include "orvanta/shell/shell_error.hpp"

namespace orvanta::shell {

using NativePath = std::filesystem::path;

// Runs the flow chosen by arguments[1] (arguments[0], the program, is ignored).
[[nodiscard]] ShellResult<void> dispatch(const std::vector<NativePath>& arguments);

// Runs dispatch and reports the outcome; returns the process exit status (0 or 1).
[[nodiscard]] int run_command_program(const std::vector<NativePath>& arguments);

}  // namespace orvanta::shell
