/*
 * Runs a program as the leader of a new session whose controlling terminal is a pseudo-terminal.
 * The test holds the master side and keeps its own slave descriptor open. The constructor spawns
 * the program. wait_for and type then show and answer prompts through the master. finish reads
 * captured standard output to end of file, reaps the child and collects any remaining terminal
 * output, after which echo_on reports the terminal's final settings. If finish is never called,
 * the destructor kills and reaps the child.
 */
#include "posix_terminal_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

extern char** environ;

namespace orvanta::test {

namespace {

// Upper bound, in milliseconds, on each single wait for new terminal output inside wait_for.
constexpr int kGuardMs = 30000;

// Drops every inherited entry whose name is overridden, then appends the overrides except those
// set to "\x01unset". For example, {"TERM": "\x01unset"} removes TERM and adds nothing.
std::vector<std::string> environment_with(const std::map<std::string, std::string>& overrides) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string kv(*e);
        if (!overrides.count(kv.substr(0, kv.find('=')))) env.push_back(kv);
    }
    for (const auto& [k, v] : overrides) {
        if (v != "\x01unset") env.push_back(k + "=" + v);
    }
    return env;
}

// The pointers point into strings' buffers, so strings must outlive their use and must not be
// resized.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

TerminalSession::TerminalSession(const std::filesystem::path& program, const std::vector<std::string>& args,
                                 const std::map<std::string, std::string>& env_overrides) {
    // O_NOCTTY keeps the test process itself from taking this terminal as its controlling
    // terminal.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) throw std::runtime_error("pty");
    // Copied at once, since ptsname returns a buffer that later calls may overwrite.
    const std::string slave_name = ::ptsname(master_);
    slave_ = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    int out_pipe[2];
    if (slave_ < 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pty slave or pipe");
    out_read_ = out_pipe[0];

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input and standard error go to the null device and standard output goes to the
    // pipe, so the terminal carries only what the program writes to it directly.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Opened by the new session's leader, the terminal becomes its controlling terminal.
    posix_spawn_file_actions_addopen(&actions, 3, slave_name.c_str(), O_RDWR, 0);
    // After the open has made the terminal the controlling one, fd 3 is closed, so the program
    // starts without an extra open descriptor on it.
    posix_spawn_file_actions_addclose(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // POSIX_SPAWN_SETSID makes the child a session leader with no controlling terminal, which lets
    // the open of fd 3, made without O_NOCTTY, assign one.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);

    std::vector<std::string> argv_strings{program.string()};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    auto argv = pointers(argv_strings);
    auto env_strings = environment_with(env_overrides);
    auto envp = pointers(env_strings);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(out_pipe[1]);
    if (rc != 0) throw std::runtime_error("cannot start " + program.string());
    // pid_ is set only after a successful spawn; the destructor kills only a positive pid_.
    pid_ = pid;
}

// pid_ is -1 after finish, so a child that has already been reaped is not signalled again.
TerminalSession::~TerminalSession() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {master_, slave_, out_read_}) {
        if (fd >= 0) ::close(fd);
    }
}

// Makes one poll and at most one read. It returns false on timeout, on a poll error, or when read
// gives 0 or an error; otherwise it appends what was read to screen_.
bool TerminalSession::read_screen(int timeout_ms) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return false;
    char buf[4096];
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    screen_.append(buf, static_cast<std::size_t>(n));
    return true;
}

// Checks what has already been read before waiting, so text shown earlier matches without a
// further read.
bool TerminalSession::wait_for(const std::string& text) {
    while (screen_.find(text) == std::string::npos) {
        if (!read_screen(kGuardMs)) return false;
    }
    return true;
}

// A short or failed write throws; it is not retried.
void TerminalSession::type(const std::string& keys) {
    if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
        throw std::runtime_error("typing into the terminal");
    }
}

// Standard output is read to end of file before waiting, so a child blocked on a full pipe cannot
// stall waitpid.
void TerminalSession::finish() {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(out_read_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out_.append(buf, static_cast<std::size_t>(n));
    }
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Marks the child as reaped so the destructor neither kills nor waits for it.
    pid_ = -1;
    if (WIFEXITED(status)) exit_code_ = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end_signal_ = WTERMSIG(status);
    // A zero timeout collects only output already waiting on the master, then stops.
    while (read_screen(0)) {
    }
}

// Reads the settings through the test's own slave descriptor, which stays valid after the program
// has ended.
bool TerminalSession::echo_on() const {
    termios t{};
    if (::tcgetattr(slave_, &t) != 0) throw std::runtime_error("tcgetattr");
    return (t.c_lflag & ECHO) != 0;
}

}  // namespace orvanta::test
