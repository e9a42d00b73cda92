#pragma once
// The command line that starts orvanta-shell, quoted so that the standard
// Windows splitting gives back exactly the same arguments.

#include <optional>
#include <vector>

#include "orvanta/com/text.hpp"

namespace orvanta::explorer {

// One argument as it stands on a command line: enclosed in double quotes when it
// is empty or holds a blank or a tab; a double quote inside is preceded by a
// backslash; backslashes are doubled only where they come before a double
// quote, the closing one included.
[[nodiscard]] com::WideString quote_argument(com::WideStringView argument);

// The program path in double quotes, then each argument quoted, one blank
// between. Nothing when the program path itself holds a double quote, which no
// command line can carry.
[[nodiscard]] std::optional<com::WideString> build_command_line(com::WideStringView program,
                                                               const std::vector<com::WideString>& arguments);

}  // namespace orvanta::explorer
