// Quoting of the command line that starts orvanta-shell, and the splitting that
// turns it back into arguments.

#include <gtest/gtest.h>

#include <random>

#include "orvanta/com/command_line.hpp"
#include "orvanta/explorer/command_line.hpp"

namespace {

using orvanta::com::split_command_line;
using orvanta::com::WideString;
using orvanta::explorer::build_command_line;
using orvanta::explorer::quote_argument;

// Each case pairs an argument with the exact text that quote_argument must return for it.
struct QuoteCase {
    std::u16string argument;
    std::u16string quoted;
};

// The expectations give the rules. An argument with no blank or tab stays as it is, and an empty
// one becomes two quotes. A quote gets a backslash, and backslashes are doubled only when a quote
// or the closing quote follows. For example, a\"b has one backslash before a quote, which becomes
// two, plus one more to escape the quote: three in all.
TEST(QuoteArgument, StandardWindowsRules) {
    const std::vector<QuoteCase> cases = {
        {u"compress", u"compress"},
        {u"", u"\"\""},
        {u"C:\\My Files\\a.txt", u"\"C:\\My Files\\a.txt\""},
        {u"a\tb", u"\"a\tb\""},
        {u"a\"b", u"a\\\"b"},
        {u"\"", u"\\\""},
        {u"a\\b", u"a\\b"},                        // backslashes elsewhere stay single
        {u"a\\\"b", u"a\\\\\\\"b"},                // a backslash before a quote is doubled
        {u"C:\\dir\\", u"C:\\dir\\"},              // no closing quote, nothing to double
        {u"C:\\My Dir\\", u"\"C:\\My Dir\\\\\""},  // doubled before the closing quote
        {u"a b\\\\", u"\"a b\\\\\\\\\""},
        {u"line\nbreak", u"line\nbreak"},  // only blanks and tabs separate
    };
    for (const auto& c : cases) {
        // The failure message gives only the argument's length, not its text.
        EXPECT_EQ(quote_argument(c.argument), c.quoted) << "argument of length " << c.argument.size();
    }
}

// The program path is quoted even without blanks, while arguments are quoted only when they need
// it. All parts are joined by single blanks.
TEST(BuildCommandLine, ProgramInQuotesThenEachArgument) {
    const auto line = build_command_line(u"C:\\Tools\\orvanta-shell.exe",
                                         {u"compress", u"C:\\My Files\\a.txt", u"b.txt"});
    // build_command_line can return an empty result, so the assert stops the test before the
    // dereference.
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, u"\"C:\\Tools\\orvanta-shell.exe\" compress \"C:\\My Files\\a.txt\" b.txt");
}

TEST(BuildCommandLine, ProgramPathWithAQuoteCannotBeCarried) {
    // No line can be built for a program path with a quote in it. The program name is split
    // without backslash escapes, as the C:\x\"y split case shows, so such a quote could not come
    // back.
    EXPECT_FALSE(build_command_line(u"/tmp/a\"b/orvanta-shell", {u"compress", u"x"}));
}

struct SplitCase {
    std::u16string line;
    std::vector<std::u16string> args;
};

// The first token, the program name, is read with quotes only toggling and no escapes. Later
// tokens follow the backslash rules. With 2n backslashes before a quote, n are kept and the quote
// toggles; with 2n+1, n are kept and the quote is literal. Backslashes with no quote after them
// stay literal. For example, three backslashes and a quote give n = 1 and an odd count, so the
// result is one backslash and a literal quote.
TEST(SplitCommandLine, StandardWindowsRules) {
    const std::vector<SplitCase> cases = {
        {u"", {}},
        {u"prog", {u"prog"}},
        {u"\"C:\\Program Files\\p.exe\" a b", {u"C:\\Program Files\\p.exe", u"a", u"b"}},
        {u"\"C:\\Program Files\\p.exe\"a", {u"C:\\Program Files\\p.exe", u"a"}},
        {u"C:\\x\\\"y a", {u"C:\\x\\\"y", u"a"}},  // no escapes in the program name
        {u"prog  a\t\tb  ", {u"prog", u"a", u"b"}},
        {u"prog \"\"", {u"prog", u""}},
        {u"prog \"\" \"\"", {u"prog", u"", u""}},
        {u"prog a\\\\b", {u"prog", u"a\\\\b"}},
        {u"prog \"a\\\\\" b", {u"prog", u"a\\", u"b"}},
        {u"prog a\\\"b", {u"prog", u"a\"b"}},
        {u"prog \\\\\\\"", {u"prog", u"\\\""}},
        {u"prog a\"b c\"d", {u"prog", u"ab cd"}},
        {u"prog \"a\"\"\"b\"", {u"prog", u"a\"b"}},  // three quotes in a run: one literal
    };
    for (const auto& c : cases) {
        const auto split = split_command_line(c.line);
        // The split result is copied into a vector so that EXPECT_EQ compares it element by
        // element against the expected list.
        EXPECT_EQ(std::vector<std::u16string>(split.begin(), split.end()), c.args)
            << "line of length " << c.line.size();
    }
}

// Every argument made of the characters that matter to quoting comes back
// unchanged: all short ones one by one, then random lists of longer ones.
TEST(CommandLineRoundTrip, EveryArgumentComesBackUnchanged) {
    // The alphabet holds a letter, a blank, a tab, a quote, a backslash and one non-ASCII unit:
    // the characters that decide quoting, plus one outside ASCII.
    const std::u16string alphabet = u"a \t\"\\\u00FC";
    // The program path has blanks, so it is always quoted and also tests the escape-free reading
    // of the program name.
    const std::u16string program = u"C:\\Program Files\\Orvanta\\orvanta-shell.exe";

    // A failed ASSERT inside this void lambda leaves only the current round, and the loop goes on.
    // The first split token must be the program, and the rest must equal args.
    const auto round_trip = [&](const std::vector<WideString>& args) {
        const auto line = build_command_line(program, args);
        ASSERT_TRUE(line);
        const auto split = split_command_line(*line);
        ASSERT_FALSE(split.empty());
        EXPECT_EQ(split.front(), program);
        EXPECT_EQ(std::vector<WideString>(split.begin() + 1, split.end()), args) << "line: " << line->size();
    };

    // This builds every string of length 0 to 4 over the six characters: 1 + 6 + 36 + 216 + 1296 =
    // 1555 strings.
    std::vector<WideString> short_ones{u""};
    for (std::size_t length = 1; length <= 4; ++length) {
        // before is fixed at the start of each pass, so strings pushed in this pass are not
        // extended again until the next length.
        const std::size_t before = short_ones.size();
        for (std::size_t i = 0; i < before; ++i) {
            if (short_ones[i].size() != length - 1) continue;
            for (const char16_t c : alphabet) short_ones.push_back(short_ones[i] + c);
        }
    }
    // Each short string goes after a plain first argument, so it is never the program token.
    for (const auto& arg : short_ones) round_trip({u"compress", arg});

    // The fixed seed makes the 5000 random rounds the same on every run.
    std::mt19937 random(20261215);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    // Lengths may be zero, so empty arguments also appear among the longer, random lists of one to
    // five arguments.
    std::uniform_int_distribution<std::size_t> length(0, 12);
    std::uniform_int_distribution<std::size_t> count(1, 5);
    for (int round = 0; round < 5000; ++round) {
        std::vector<WideString> args(count(random));
        for (auto& arg : args) {
            const std::size_t n = length(random);
            for (std::size_t i = 0; i < n; ++i) arg.push_back(alphabet[pick(random)]);
        }
        round_trip(args);
    }
}

}  // namespace
