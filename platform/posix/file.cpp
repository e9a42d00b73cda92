/*
 * Wraps a POSIX descriptor as a File. The static openers build one from ::open, and read, write
 * and seek pass straight to the matching system calls, with every failure turned into an IoError
 * from errno. A handle of -1 marks a File with nothing to close, which moves, close() and the
 * destructor all rely on. Create and write first ask the fault hook, so a test can make them fail
 * before any system call.
 */
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "orvanta/platform/file.hpp"
#include "orvanta/platform/fault_injection.hpp"

namespace orvanta::platform {

namespace {
IoError last_os_error() { return IoError::from_os(errno); }
}  // namespace

IoResult<File> File::create_new(const NativePath& path) {
    if (auto injected = fault::check(fault::Operation::Create)) return std::unexpected(*injected);
    // O_EXCL makes an existing name fail with AlreadyExists instead of truncating it, and
    // O_NOFOLLOW refuses a link at the last component.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(last_os_error());
    return File(fd);
}

IoResult<File> File::open_read(const NativePath& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(last_os_error());
    return File(fd);
}

std::optional<File> File::open_regular_for_reading(const NativePath& path) {
    // Without O_NONBLOCK, opening a pipe waits for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    // Owning the descriptor from here means each early nullopt below closes it.
    File file(fd);
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    const int flags = ::fcntl(fd, F_GETFL);
    // The descriptor goes back to blocking mode, so later reads wait for data as on any regular
    // file.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return std::nullopt;
    return file;
}

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) ::close(handle_);
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

File::~File() {
    if (handle_ >= 0) ::close(handle_);
}

bool File::is_open() const { return handle_ >= 0; }

IoResult<std::size_t> File::read(MutableBytes buf) {
    const ssize_t n = ::read(handle_, buf.data(), buf.size());
    if (n < 0) return std::unexpected(last_os_error());
    return static_cast<std::size_t>(n);
}

IoResult<std::size_t> File::write(Bytes data) {
    if (auto injected = fault::check(fault::Operation::Write)) return std::unexpected(*injected);
    const ssize_t n = ::write(handle_, data.data(), data.size());
    if (n < 0) return std::unexpected(last_os_error());
    return static_cast<std::size_t>(n);
}

IoResult<std::uint64_t> File::seek(std::uint64_t offset) {
    // off_t is signed, so an offset above INT64_MAX would turn negative; it is refused with EINVAL
    // instead.
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) return std::unexpected(IoError::from_os(EINVAL));
    const off_t r = ::lseek(handle_, static_cast<off_t>(offset), SEEK_SET);
    if (r < 0) return std::unexpected(last_os_error());
    return static_cast<std::uint64_t>(r);
}

IoResult<std::uint64_t> File::position() {
    const off_t r = ::lseek(handle_, 0, SEEK_CUR);
    if (r < 0) return std::unexpected(last_os_error());
    return static_cast<std::uint64_t>(r);
}

IoResult<std::uint64_t> File::length() {
    struct stat st {};
    if (::fstat(handle_, &st) != 0) return std::unexpected(last_os_error());
    return static_cast<std::uint64_t>(st.st_size);
}

IoResult<void> File::close() {
    if (handle_ < 0) return {};
    // The handle is cleared before closing, so the destructor never closes this number again, even
    // after a failure; EINTR counts as closed.
    const int fd = std::exchange(handle_, -1);
    if (::close(fd) != 0 && errno != EINTR) return std::unexpected(last_os_error());
    return {};
}

}  // namespace orvanta::platform
