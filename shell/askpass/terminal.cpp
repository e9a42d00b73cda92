// Asking on the controlling terminal, as a password prompt in a terminal does:
// the prompt and the replies go through /dev/tty, never through the standard
// streams, which belong to the command program.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string_view>

#include "askpass.hpp"

namespace orvanta::askpass {

namespace {

// What a signal handler needs to give the terminal its echo back.
volatile sig_atomic_t g_echo_off = 0;
int g_tty = -1;
termios g_saved{};

constexpr int kRestoringSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// Restores the terminal, then lets the signal end the process as it would have.
extern "C" void restore_and_reraise(int signal_number) {
    if (g_echo_off) ::tcsetattr(g_tty, TCSANOW, &g_saved);
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

void write_text(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

class TerminalPrompter final : public Prompter {
public:
    TerminalPrompter(int tty, const termios& saved) : tty_(tty) {
        g_tty = tty;
        g_saved = saved;
        struct sigaction action {};
        action.sa_handler = restore_and_reraise;
        sigemptyset(&action.sa_mask);
        for (int s : kRestoringSignals) ::sigaction(s, &action, nullptr);
    }
    ~TerminalPrompter() override { ::close(tty_); }
    TerminalPrompter(const TerminalPrompter&) = delete;
    TerminalPrompter& operator=(const TerminalPrompter&) = delete;

    std::optional<SecretText> ask(const std::string& message) override {
        termios quiet = g_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;  // the line feed that ends the entry still shows
        // Echo goes off before the prompt appears, so nothing typed after it is shown.
        g_echo_off = 1;
        if (::tcsetattr(tty_, TCSANOW, &quiet) != 0) {
            g_echo_off = 0;
            return std::nullopt;
        }
        write_text(tty_, message + " ");
        auto line = read_line();
        ::tcsetattr(tty_, TCSANOW, &g_saved);
        g_echo_off = 0;
        return line;
    }

    void show_mismatch() override { write_text(tty_, "Passwords do not match.\n"); }

private:
    // One line without its line feed; nothing when input ends first (Ctrl-D).
    std::optional<SecretText> read_line() {
        SecretText line;
        for (;;) {
            char c = 0;
            const ssize_t n = ::read(tty_, &c, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return std::nullopt;
            if (c == '\n') return line;
            line.append(&c, 1);
        }
    }

    int tty_;
};

}  // namespace

std::unique_ptr<Prompter> open_terminal() {
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return nullptr;
    termios saved{};
    if (::tcgetattr(tty, &saved) != 0) {
        ::close(tty);
        return nullptr;
    }
    return std::make_unique<TerminalPrompter>(tty, saved);
}

}  // namespace orvanta::askpass
