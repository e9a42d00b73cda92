#pragma once
// Splitting a Windows command line into arguments, by the rules the system's
// command-line parser applies, so that a line built for CreateProcessW can be
// turned into an argument vector where processes take one.

#include <vector>

#include "orvanta/com/text.hpp"

namespace orvanta::com {

// Argument 0 (the program) ends at the next blank or tab, or, when it starts with
// a double quote, at the next double quote, with no escapes. In every later
// argument blanks and tabs separate outside double quotes; 2n backslashes before a
// double quote give n backslashes and the quote opens or closes quoting; 2n+1 give
// n backslashes and a literal quote; backslashes elsewhere are literal; inside
// quotes, a run of three quotes gives one literal quote. An empty line gives no
// arguments.
[[nodiscard]] std::vector<WideString> split_command_line(WideStringView line);

}  // namespace orvanta::com
