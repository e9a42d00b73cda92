// orvanta-askpass, the Linux password prompt: on a terminal driven by the test,
// through fake dialog tools, and with no way to ask at all.
#include <gtest/gtest.h>

#include <csignal>

#include "support/test_support.hpp"
#include "posix_terminal_session.hpp"

#ifdef ORVANTA_ASKPASS_PATH

namespace orvanta::test {
namespace {

namespace fs = std::filesystem;

// Path of the built orvanta-askpass, fixed at compile time by ORVANTA_ASKPASS_PATH; without that
// macro this file compiles to no tests at all.
const fs::path kAskpass = ORVANTA_ASKPASS_PATH;
// Given as the value of DISPLAY or WAYLAND_DISPLAY wherever a case must run with that variable
// absent.
const std::string kUnset = "\x01unset";

// Without a display the terminal is used.
const std::map<std::string, std::string> kNoDisplay = {{"DISPLAY", kUnset}, {"WAYLAND_DISPLAY", kUnset}};

// One exchange on the terminal: wait until prompt is on screen, then type keys, which carry their
// own line feed or end-of-input key.
struct Reply {
    std::string prompt;  // what must be shown before the keys are typed
    std::string keys;
};

// A terminal run: confirm adds "--confirm", replies are played in order, and exit_code and out are
// matched exactly against the program's status and standard output.
struct TerminalCase {
    std::string name;
    bool confirm;
    std::vector<Reply> replies;
    int exit_code;
    std::string out;
    std::string shown_after;  // must appear on the terminal after the replies (may be empty)
};

// Every case runs with no display, so the terminal is the only way to ask. The outcomes seen here
// are 0 for an accepted entry, 2 for end of input at either prompt and 3 for a mismatch. The
// returned password drops only the final line feed: " p…ss word \n" gives " p…ss word ", with its
// leading, inner and trailing blanks kept.
TEST(AskpassTerminal, AsksWithEchoOff) {
    const std::vector<TerminalCase> cases = {
        {"single", false, {{"Password: ", " p\xc3\xa4ss word \n"}}, 0, " p\xc3\xa4ss word ", ""},
        {"empty entry", false, {{"Password: ", "\n"}}, 0, "", ""},
        {"confirmed", true, {{"Password: ", "hunter2\n"}, {"Confirm password: ", "hunter2\n"}}, 0, "hunter2", ""},
        {"differs in case", true, {{"Password: ", "hunter2\n"}, {"Confirm password: ", "Hunter2\n"}}, 3, "",
         "Passwords do not match."},
        {"end of input", false, {{"Password: ", "\x04"}}, 2, "", ""},
        {"end of input when confirming", true, {{"Password: ", "x\n"}, {"Confirm password: ", "\x04"}}, 2, "", ""},
    };
    for (const auto& c : cases) {
        TerminalSession session(kAskpass, c.confirm ? std::vector<std::string>{"--confirm"} : std::vector<std::string>{},
                                kNoDisplay);
        for (const auto& r : c.replies) {
            // Stops the test at the first prompt that never shows, printing the screen so far;
            // later cases do not run.
            ASSERT_TRUE(session.wait_for(r.prompt)) << c.name << ", shown: " << session.screen();
            session.type(r.keys);
        }
        // The exit code, standard output and screen are read only after finish.
        session.finish();
        EXPECT_EQ(session.exit_code(), c.exit_code) << c.name;
        EXPECT_EQ(session.out(), c.out) << c.name;
        // An empty shown_after means the case checks no extra text.
        if (!c.shown_after.empty()) {
            EXPECT_NE(session.screen().find(c.shown_after), std::string::npos) << c.name;
        }
        // Nothing typed is echoed; only the line feeds ending each entry show.
        for (const auto& r : c.replies) {
            // Takes the text before the first line feed, or all of keys when there is none, so
            // "\x04" stays "\x04".
            const std::string typed = r.keys.substr(0, r.keys.find('\n'));
            // Only entries of two or more characters are searched for: the empty entry, "x" and
            // the lone end-of-input key are not checked.
            if (typed.size() > 1) {
                EXPECT_EQ(session.screen().find(typed), std::string::npos) << c.name;
            }
        }
        // Echo must be back on after every outcome, including a mismatch and end of input.
        EXPECT_TRUE(session.echo_on()) << c.name;
    }
}

// Ctrl-C in the middle of an entry ends the program by SIGINT, with nothing on standard output and
// terminal echo restored.
TEST(AskpassTerminal, InterruptRestoresEcho) {
    TerminalSession session(kAskpass, {}, kNoDisplay);
    ASSERT_TRUE(session.wait_for("Password: ")) << session.screen();
    session.type("half");
    session.type("\x03");
    session.finish();
    EXPECT_EQ(session.end_signal(), SIGINT);
    EXPECT_EQ(session.out(), "");
    EXPECT_TRUE(session.echo_on());
}

// setsid starts the prompt in a new session, away from any terminal the test runs on.
ProgramResult run_detached(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
    // With -w, setsid waits for the program and returns its exit status, which the tests compare.
    std::vector<std::string> all{"-w", kAskpass.string()};
    all.insert(all.end(), args.begin(), args.end());
    RunOptions options;
    options.env_overrides = env;
    return run_program("/usr/bin/setsid", all, options);
}

// With no terminal and no display there is no way to ask, and the status is the same 2 as a
// cancelled prompt.
TEST(Askpass, NoTerminalAndNoDisplayIsCancelled) {
    const ProgramResult r = run_detached({}, kNoDisplay);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
}

TEST(Askpass, UnknownArgumentIsCancelled) {
    // "--help", an extra argument after "--confirm" and an empty argument are all refused;
    // args.front() names the case in the message.
    for (const auto& args : std::vector<std::vector<std::string>>{{"--help"}, {"--confirm", "x"}, {""}}) {
        const ProgramResult r = run_detached(args, kNoDisplay);
        EXPECT_EQ(r.exit_code, 2) << args.front();
        EXPECT_EQ(r.out, "");
    }
}

// A fake dialog tool logs its arguments, one call per line, and answers each
// call with the shell command in ANSWER_<call number>.
constexpr std::string_view kFakeTool = R"(#!/bin/sh
for a in "$@"; do printf '%s|' "$a" >> "$FAKE_DIR/log"; done
printf '\n' >> "$FAKE_DIR/log"
n=0
[ -f "$FAKE_DIR/count" ] && read n < "$FAKE_DIR/count"
n=$((n + 1))
echo $n > "$FAKE_DIR/count"
eval "answer=\$ANSWER_$n"
eval "$answer"
)";

// answers[i] becomes ANSWER_<i+1> and is run by the fake on its (i+1)th call; log is the expected
// log, one line per call.
struct ToolCase {
    std::string name;
    std::string tool;  // "zenity" or "kdialog"
    bool confirm;
    std::vector<std::string> answers;
    int exit_code;
    std::string out;
    std::string log;
};

// zenity gets each value joined to its option with "=", kdialog gets values as separate arguments.
// A nonzero exit of the tool on either call gives 2, a mismatch shows an error dialog as a third
// call and gives 3, and the tool's final line feed is dropped while other blanks stay.
TEST(AskpassDialogTool, UsesTheToolWhenADisplayIsSet) {
    // Each line ends in "|\n" because the fake writes "|" after every argument and then a line
    // feed.
    const std::string z_first = "--entry|--hide-text|--title=Orvanta|--text=Password:|\n";
    const std::string z_second = "--entry|--hide-text|--title=Orvanta|--text=Confirm password:|\n";
    const std::string z_error = "--error|--title=Orvanta|--text=Passwords do not match.|\n";
    const std::string k_first = "--title|Orvanta|--password|Password:|\n";
    const std::string k_second = "--title|Orvanta|--password|Confirm password:|\n";
    const std::string k_error = "--title|Orvanta|--error|Passwords do not match.|\n";
    const std::vector<ToolCase> cases = {
        {"zenity single", "zenity", false, {"printf ' p\\303\\244ss  \\n'"}, 0, " p\xc3\xa4ss  ", z_first},
        {"zenity empty", "zenity", false, {"printf '\\n'"}, 0, "", z_first},
        {"zenity cancelled", "zenity", true, {"exit 1"}, 2, "", z_first},
        {"zenity confirmed", "zenity", true, {"printf 'pw\\n'", "printf 'pw\\n'"}, 0, "pw", z_first + z_second},
        {"zenity mismatch", "zenity", true, {"printf 'pw\\n'", "printf 'PW\\n'", "exit 0"}, 3, "",
         z_first + z_second + z_error},
        {"zenity second cancelled", "zenity", true, {"printf 'pw\\n'", "exit 5"}, 2, "", z_first + z_second},
        {"kdialog single", "kdialog", false, {"printf 'secret\\n'"}, 0, "secret", k_first},
        {"kdialog mismatch", "kdialog", true, {"printf 'a\\n'", "printf 'b\\n'", "exit 0"}, 3, "",
         k_first + k_second + k_error},
    };
    for (const auto& c : cases) {
        TempDir fake;
        write_file(fake / c.tool, kFakeTool);
        // owner_all makes the fake executable so a lookup of the tool's name can run it.
        fs::permissions(fake / c.tool, fs::perms::owner_all);
        std::map<std::string, std::string> env = {
            {"DISPLAY", ":99"}, {"WAYLAND_DISPLAY", kUnset}, {"PATH", fake.path().string()}, {"FAKE_DIR", fake.path().string()}};
        // Numbering starts at 1 because the fake raises its counter from 0 before reading its
        // answer.
        for (std::size_t i = 0; i < c.answers.size(); ++i) env["ANSWER_" + std::to_string(i + 1)] = c.answers[i];
        // Run detached so no terminal exists and every answer must come from the tool.
        const ProgramResult r = run_detached(c.confirm ? std::vector<std::string>{"--confirm"} : std::vector<std::string>{}, env);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
        // The log is compared whole, so an extra call, such as a confirmation in single mode or an
        // error dialog after a cancel, fails the case.
        EXPECT_EQ(read_file(fake / "log"), c.log) << c.name;
    }
}

// WAYLAND_DISPLAY with DISPLAY absent is enough to pick the dialog tool.
TEST(AskpassDialogTool, WaylandDisplayAloneIsEnough) {
    TempDir fake;
    write_file(fake / "zenity", kFakeTool);
    fs::permissions(fake / "zenity", fs::perms::owner_all);
    const ProgramResult r = run_detached({}, {{"DISPLAY", kUnset},
                                              {"WAYLAND_DISPLAY", "wayland-0"},
                                              {"PATH", fake.path().string()},
                                              {"FAKE_DIR", fake.path().string()},
                                              {"ANSWER_1", "printf 'w\\n'"}});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "w");
}

// DISPLAY is set but PATH names an empty folder, so no tool is found and the prompt goes to the
// terminal.
TEST(AskpassDialogTool, DisplayWithoutAToolFallsBackToTheTerminal) {
    TempDir empty;
    TerminalSession session(kAskpass, {}, {{"DISPLAY", ":99"}, {"PATH", empty.path().string()}});
    ASSERT_TRUE(session.wait_for("Password: ")) << session.screen();
    session.type("t\n");
    session.finish();
    EXPECT_EQ(session.exit_code(), 0);
    EXPECT_EQ(session.out(), "t");
}

}  // namespace
}  // namespace orvanta::test

#endif  // ORVANTA_ASKPASS_PATH
