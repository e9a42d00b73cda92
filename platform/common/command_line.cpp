/*
 * Builds a Windows command line from a program and its arguments, passing each one through
 * append_windows_argument with a single blank before every argument after the program.
 */
#include "orvanta/platform/command_line.hpp"

namespace orvanta::platform {

void append_windows_argument(std::wstring& line, std::wstring_view argument) {
    const bool quote = argument.empty() || argument.find_first_of(L" \t") != std::wstring_view::npos;
    if (quote) line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // A quote needs the backslashes before it doubled plus one more to escape it. For a\"b the
        // count is 1 at the quote, so 3 backslashes and the quote are written: a\\\"b.
        if (c == L'"') backslashes = backslashes * 2 + 1;
        line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    // Backslashes before the closing quote would escape it; elsewhere they stand as they are.
    line.append(quote ? backslashes * 2 : backslashes, L'\\');
    if (quote) line += L'"';
}

std::wstring windows_command_line(std::wstring_view program, std::span<const std::wstring> arguments) {
    std::wstring line;
    append_windows_argument(line, program);
    for (const auto& argument : arguments) {
        line += L' ';
        append_windows_argument(line, argument);
    }
    return line;
}

}  // namespace orvanta::platform
