#pragma once
// A program started in a session of its own whose controlling terminal is a
// pseudo-terminal that the test drives: it reads what the program shows and
// types replies. Standard input is the null device; standard output is captured.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace orvanta::test {

class TerminalSession {
public:
    // env_overrides: variables to set; a value of "\x01unset" removes the variable.
    TerminalSession(const std::filesystem::path& program, const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env_overrides);
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // Reads the terminal until everything shown so far contains text; false if
    // the program stops showing anything first (it ended, or a generous guard
    // against a hung test ran out).
    [[nodiscard]] bool wait_for(const std::string& text);
    void type(const std::string& keys);
    // Waits for the program to end and reads the rest of the terminal.
    void finish();

    [[nodiscard]] const std::string& screen() const { return screen_; }
    [[nodiscard]] const std::string& out() const { return out_; }
    [[nodiscard]] int exit_code() const { return exit_code_; }    // -1 when ended by a signal
    [[nodiscard]] int end_signal() const { return end_signal_; }  // 0 when it exited
    // Whether the terminal echoes typed keys now (checked after finish()).
    [[nodiscard]] bool echo_on() const;

private:
    bool read_screen(int timeout_ms);

    int master_ = -1;
    int slave_ = -1;  // kept open so the terminal's settings can be read after the program ends
    int out_read_ = -1;
    int pid_ = -1;
    std::string screen_;
    std::string out_;
    int exit_code_ = -1;
    int end_signal_ = 0;
};

}  // namespace orvanta::test
