/*
 * Splits one Windows-style command line into its arguments, with the program name first. The
 * program name follows simpler rules: if it starts with a quote it runs to the next quote,
 * otherwise to a blank or tab, and backslashes are kept as they are. Later arguments follow the
 * backslash and quote rules below, and each one is added even when it is empty.
 */
#include "orvanta/com/command_line.hpp"

namespace orvanta::com {

namespace {

constexpr WCHAR blank = u' ';
constexpr WCHAR tab = u'\t';
constexpr WCHAR quote = u'"';
constexpr WCHAR backslash = u'\\';

bool is_separator(WCHAR c) { return c == blank || c == tab; }

}  // namespace

std::vector<WideString> split_command_line(WideStringView line) {
    std::vector<WideString> args;
    // An empty line gives no arguments at all, not even an empty program name.
    if (line.empty()) return args;

    std::size_t i = 0;
    WideString program;
    if (line[0] == quote) {
        for (i = 1; i < line.size() && line[i] != quote; ++i) program.push_back(line[i]);
        // An unclosed quote lets the program name run to the end of the line.
        if (i < line.size()) ++i;  // the closing quote
    } else {
        for (; i < line.size() && !is_separator(line[i]); ++i) program.push_back(line[i]);
    }
    args.push_back(std::move(program));

    while (true) {
        while (i < line.size() && is_separator(line[i])) ++i;
        // Blanks after the last argument end the loop without adding an empty argument.
        if (i == line.size()) break;

        WideString arg;
        // Quote state as the system's parser counts it: 1 inside quotes, 0 outside;
        // runs of quotes step it, and a third quote in a run is a literal one.
        int quotes = 0;
        while (i < line.size() && !(quotes == 0 && is_separator(line[i]))) {
            if (line[i] == backslash) {
                std::size_t count = 0;
                while (i < line.size() && line[i] == backslash) {
                    ++count;
                    ++i;
                }
                if (i < line.size() && line[i] == quote) {
                    // Backslashes count only before a quote. Three of them and a quote, as in
                    // a\\\"b, give one backslash and a literal quote (a\"b). Two of them give one
                    // backslash, and the quote then opens or closes quoting.
                    arg.append(count / 2, backslash);
                    if (count % 2 == 1) {
                        arg.push_back(quote);
                        ++i;
                    }
                    // An even count leaves the quote to the branch below.
                } else {
                    arg.append(count, backslash);
                }
                continue;
            }
            if (line[i] == quote) {
                ++quotes;
                ++i;
                while (i < line.size() && line[i] == quote) {
                    // Inside quotes a doubled quote, as in "a""b", reaches three: it adds one
                    // literal quote, quoting ends, and the result is a"b.
                    if (++quotes == 3) {
                        arg.push_back(quote);
                        quotes = 0;
                    }
                    ++i;
                }
                // A pair outside quotes, as in "", opens and closes quoting at once and adds
                // nothing, yet the argument is still kept, so "" alone gives an empty argument.
                if (quotes == 2) quotes = 0;
                continue;
            }
            arg.push_back(line[i]);
            ++i;
        }
        args.push_back(std::move(arg));
    }
    return args;
}

}  // namespace orvanta::com
