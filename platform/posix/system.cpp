#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "orvanta/platform/system.hpp"

namespace orvanta::platform {

void fill_random(std::span<std::uint8_t, 16> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        const ssize_t n = ::getrandom(out.data() + filled, out.size() - filled, 0);
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            // getrandom cannot fail on a supported kernel once the pool is ready; refusing
            // to go on is the only safe answer if it ever does.
            std::abort();
        }
    }
}

std::array<std::uint8_t, 16> random_16() {
    std::array<std::uint8_t, 16> out{};
    fill_random(out);
    return out;
}

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

void prepare_standard_streams() {
    std::signal(SIGPIPE, SIG_IGN);
    // A missing standard descriptor is filled with /dev/null, so that no file
    // the program opens later can take its number and receive a summary line.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int null_fd = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (null_fd >= 0 && null_fd != fd) {
                ::dup2(null_fd, fd);
                ::close(null_fd);
            }
        }
    }
}

namespace {
void write_fd(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // missing, closed or broken stream: ignored
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}
}  // namespace

void write_stdout(std::string_view text) { write_fd(STDOUT_FILENO, text); }
void write_stderr(std::string_view text) { write_fd(STDERR_FILENO, text); }
void flush_stdout() {}  // writes go straight to the descriptor

std::vector<NativePath> process_arguments(int argc, char** argv) {
    std::vector<NativePath> args;
    args.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
}

NativePath current_executable_path() {
    std::string buf(4096, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < buf.size()) {
            buf.resize(static_cast<std::size_t>(n));
            return NativePath(buf);
        }
        buf.resize(buf.size() * 2);
    }
}

}  // namespace orvanta::platform
