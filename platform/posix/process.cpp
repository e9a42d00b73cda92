/*
 * Runs a helper program with posix_spawn and collects its standard output. find_program picks the
 * path and make_pipe gives two pipes. run_captured wires those pipes to the child's output and
 * error, with standard input from /dev/null. drain then reads both pipes until end of file, and
 * wait_for_exit collects the exit status. Fd and SpawnSetup release descriptors and spawn objects
 * on every return path, and run_password_prompt puts these together for the askpass helper.
 */
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "orvanta/platform/process.hpp"
#include "orvanta/platform/system.hpp"

extern char** environ;

namespace orvanta::platform {

namespace {

IoError last_os_error() { return IoError::from_os(errno); }

bool is_executable_file(const NativePath& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// A descriptor owned by this scope.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    [[nodiscard]] int get() const { return fd_; }
    // Closing and setting -1 together lets reset run twice, as happens when drain closes a
    // finished pipe and run_captured resets it again.
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Fd read_end;
    Fd write_end;
};

// A pipe whose ends lie above the standard descriptors: when this program was
// started without standard streams, pipe() would hand out 0, 1 or 2, and the
// child's redirections would then overwrite each other.
IoResult<Pipe> make_pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(last_os_error());
    Pipe pipe{Fd(ends[0]), Fd(ends[1])};
    // Example: started with descriptors 0 and 1 closed, pipe2 returns 0 and 1. Each is duplicated
    // to the lowest free number above 2, and assigning the new Fd closes the low one.
    for (Fd* end : {&pipe.read_end, &pipe.write_end}) {
        if (end->get() > STDERR_FILENO) continue;
        const int moved = ::fcntl(end->get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        if (moved < 0) return std::unexpected(last_os_error());
        *end = Fd(moved);
    }
    return pipe;
}

// Reads both pipes until each reports end of file; standard error is dropped.
IoResult<void> drain(Fd& out, Fd& err, std::vector<std::uint8_t>& captured) {
    // One 64 KiB buffer is reused for every read of either pipe.
    std::vector<std::uint8_t> chunk(65536);
    std::optional<IoError> failure;
    while (!failure && (out.get() >= 0 || err.get() >= 0)) {
        // A pipe already at end of file has descriptor -1, which poll skips, so only open ends are
        // watched; a timeout of -1 waits without limit.
        std::array<pollfd, 2> fds{{{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}}};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno != EINTR) failure = last_os_error();
            continue;
        }
        for (std::size_t i = 0; i < fds.size() && !failure; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            Fd& fd = i == 0 ? out : err;
            const ssize_t n = ::read(fd.get(), chunk.data(), chunk.size());
            if (n < 0) {
                // EINTR and EAGAIN go back to poll again rather than failing.
                if (errno != EINTR && errno != EAGAIN) failure = last_os_error();
            } else if (n == 0) {
                // End of file closes that end, and the loop ends once both ends are closed.
                fd.reset();
            } else if (i == 0) {
                append_secret_bytes(captured, std::span(chunk).first(static_cast<std::size_t>(n)));
            }
        }
    }
    wipe_bytes(chunk);
    if (failure) return std::unexpected(*failure);
    return {};
}

IoResult<int> wait_for_exit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::unexpected(last_os_error());
    }
    // A child ended by a signal has no exit status and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// posix_spawn's attribute and file-action objects, released on every path.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

IoResult<NativePath> find_program(const NativePath& name) {
    const NativePath own = current_executable_path();
    // The program's own directory is tried before PATH.
    if (!own.empty() && is_executable_file(own.parent_path() / name)) return own.parent_path() / name;

    const char* path_variable = std::getenv("PATH");
    std::string_view folders = path_variable ? path_variable : "";
    // An unset PATH searches nothing; a set one is split at each colon, the last entry being what
    // follows the final colon. Example: "/usr/bin::bin" checks /usr/bin, then skips the empty
    // entry and the relative bin.
    for (bool more = path_variable != nullptr; more;) {
        const std::size_t colon = folders.find(':');
        const NativePath folder(folders.substr(0, colon));
        // An empty or relative entry would mean the current directory, which is never searched.
        if (folder.is_absolute() && is_executable_file(folder / name)) return folder / name;
        more = colon != std::string_view::npos;
        if (more) folders.remove_prefix(colon + 1);
    }
    return std::unexpected(IoError::custom(IoErrorKind::NotFound, "program not found"));
}

IoResult<CapturedOutput> run_captured(const NativePath& program, std::span<const std::string> arguments) {
    auto out = make_pipe();
    if (!out) return std::unexpected(out.error());
    auto err = make_pipe();
    if (!err) return std::unexpected(err.error());

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, out->write_end.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, err->write_end.get(), STDERR_FILENO);
    // This program ignores SIGPIPE (see prepare_standard_streams); the child gets the usual default back.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF);

    // Argument 0 is the program's path, followed by the caller's arguments; the argv pointers stay
    // valid because argv_strings is not changed afterwards.
    std::vector<std::string> argv_strings{program.string()};
    argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& s : argv_strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int spawn_error = ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
    // The child holds its own copies; ours must go, or the pipes never reach end of file.
    out->write_end.reset();
    err->write_end.reset();
    // posix_spawn returns its error number instead of setting errno.
    if (spawn_error != 0) return std::unexpected(IoError::from_os(spawn_error));

    CapturedOutput result;
    auto drained = drain(out->read_end, err->read_end, result.out);
    // Closing our ends first lets a child still writing fail and end, so the wait below cannot hang.
    out->read_end.reset();
    err->read_end.reset();
    // The child is waited for even when draining failed, and only then is either error reported.
    auto exit_code = wait_for_exit(pid);
    if (!drained) return std::unexpected(drained.error());
    if (!exit_code) return std::unexpected(exit_code.error());
    result.exit_code = *exit_code;
    return result;
}

IoResult<CapturedOutput> run_password_prompt(bool confirm, std::span<const std::string> /*windows_arguments*/) {
    // The helper is looked up by name and given only --confirm when asked; the Windows arguments
    // are ignored here.
    auto program = find_program("orvanta-askpass");
    if (!program) return std::unexpected(program.error());
    // The flag is static so the one-element span stays valid through the call.
    static const std::string confirm_flag = "--confirm";
    return run_captured(*program, confirm ? std::span<const std::string>(&confirm_flag, 1)
                                          : std::span<const std::string>());
}

}  // namespace orvanta::platform
