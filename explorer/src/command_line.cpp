/*
 * Builds the command line that starts the shell program. Each argument is quoted so that the
 * standard Windows splitting returns it unchanged, and the arguments follow the quoted program
 * path, one blank apart.
 */
#include "orvanta/explorer/command_line.hpp"

namespace orvanta::explorer {

namespace {

constexpr WCHAR quote = u'"';
constexpr WCHAR backslash = u'\\';

}  // namespace

com::WideString quote_argument(com::WideStringView argument) {
    const bool enclose = argument.empty() || argument.find(WCHAR{u' '}) != com::WideStringView::npos ||
                         argument.find(WCHAR{u'\t'}) != com::WideStringView::npos;
    com::WideString out;
    out.reserve(argument.size() + 2);
    if (enclose) out.push_back(quote);
    // Counts the backslashes just written. The count matters only when a quote or the closing
    // quote follows: for example, a\"b becomes a\\\"b.
    std::size_t backslashes = 0;
    for (const WCHAR c : argument) {
        if (c == backslash) {
            ++backslashes;
        } else {
            // The backslashes just written precede a quote: double them, and one
            // more escapes the quote itself.
            if (c == quote) out.append(backslashes + 1, backslash);
            backslashes = 0;
        }
        out.push_back(c);
    }
    if (enclose) {
        out.append(backslashes, backslash);
        out.push_back(quote);
    }
    return out;
}

std::optional<com::WideString> build_command_line(com::WideStringView program,
                                                  const std::vector<com::WideString>& arguments) {
    if (program.find(quote) != com::WideStringView::npos) return std::nullopt;
    com::WideString line;
    line.push_back(quote);
    line.append(program);
    line.push_back(quote);
    for (const auto& argument : arguments) {
        line.push_back(u' ');
        line.append(quote_argument(argument));
    }
    return line;
}

}  // namespace orvanta::explorer
