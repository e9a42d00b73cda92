/*
 * Starts a program with standard input on the null device. Standard output and standard error are
 * each captured through a pipe, closed, or tied to a pipe whose reading end is already closed.
 * plan_stream turns each stream's setup into spawn file actions and returns the parent's reading
 * end. run_with_streams spawns the program and closes the parent's copies of the writing ends.
 * drain then reads both captured pipes until end of file, and only after that is the child reaped
 * and its exit code or ending signal recorded.
 */
#include "posix_child_streams.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

// The child receives the parent's environment unchanged.
extern char** environ;

namespace orvanta::test {

namespace {

// Prepares one standard stream of the child and returns the end the parent
// reads from (-1 when there is nothing to read). Write ends are collected so
// the parent can close them once the child has its own copies.
int plan_stream(posix_spawn_file_actions_t& actions, int fd, StreamSetup setup, std::vector<int>& write_ends) {
    // The child starts with this descriptor not open at all.
    if (setup == StreamSetup::Closed) {
        posix_spawn_file_actions_addclose(&actions, fd);
        return -1;
    }
    int ends[2];
    // O_CLOEXEC keeps the original pipe descriptors out of the child. Only the dup2 copy on fd
    // survives exec, because dup2 clears close-on-exec on its target.
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_adddup2(&actions, ends[1], fd);
    // The parent must close its writing end after the spawn, or drain would never see end of file
    // on this pipe.
    write_ends.push_back(ends[1]);
    if (setup == StreamSetup::BrokenPipe) {
        // Nobody will ever read: every write by the child meets a broken pipe.
        ::close(ends[0]);
        return -1;
    }
    return ends[0];
}

// A descriptor of -1 is skipped both by poll and by this loop, so a Closed or BrokenPipe stream is
// never read. When both are -1, drain returns at once.
void drain(int out_fd, int err_fd, StreamRun& run) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    char buf[65536];
    for (;;) {
        int open_count = 0;
        for (const auto& p : fds) open_count += p.fd >= 0;
        if (open_count == 0) return;
        // A failed poll, such as one interrupted by a signal, is simply retried.
        if (::poll(fds, 2, -1) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            // revents also reports POLLHUP, so the read that returns 0 at end of file happens here
            // and closes the stream.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
            }
        }
    }
}

}  // namespace

StreamRun run_with_streams(const std::filesystem::path& program, const std::vector<std::string>& args,
                           StreamSetup out, StreamSetup err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Reading standard input gives end of file at once, so the child never waits for input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<int> write_ends;
    const int out_fd = plan_stream(actions, 1, out, write_ends);
    const int err_fd = plan_stream(actions, 2, err, write_ends);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    // A signal the parent ignores stays ignored across exec, so SIGPIPE is named explicitly to be
    // reset to its default action in the child.
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> argv_strings{program.string()};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argv_strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The write ends are closed whether or not the spawn succeeded; the read ends are closed only
    // on failure, just below.
    for (int fd : write_ends) ::close(fd);
    if (rc != 0) {
        if (out_fd >= 0) ::close(out_fd);
        if (err_fd >= 0) ::close(err_fd);
        throw std::runtime_error("cannot start " + program.string());
    }

    StreamRun run;
    drain(out_fd, err_fd, run);
    int status = 0;
    // waitpid is retried only when interrupted; status stays 0 if it fails for any other reason.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Only one of these holds, so the other field keeps its default, -1 or 0.
    if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.end_signal = WTERMSIG(status);
    return run;
}

}  // namespace orvanta::test
