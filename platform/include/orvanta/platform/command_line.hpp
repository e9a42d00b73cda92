#pragma once
// Windows command lines: a program and its arguments joined into the one
// string that CreateProcessW takes, quoted so that the standard split
// (CommandLineToArgvW, the C runtime) gives back exactly those arguments.
// Pure text work, the same on every system.

#include <span>
#include <string>
#include <string_view>

namespace orvanta::platform {

// Appends one argument: quoted when empty or holding a blank or tab; a run of
// backslashes is doubled only where a quote follows it, and quotes are escaped.
void append_windows_argument(std::wstring& line, std::wstring_view argument);

// The program followed by each argument, separated by single blanks.
[[nodiscard]] std::wstring windows_command_line(std::wstring_view program, std::span<const std::wstring> arguments);

}  // namespace orvanta::platform
