#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "orvanta/platform/directory.hpp"
#include "orvanta/platform/fault_injection.hpp"
#include "orvanta/platform/text.hpp"
#include "stat_metadata.hpp"

namespace orvanta::platform {

namespace {

IoError last_os_error() { return IoError::from_os(errno); }

// The number is the same on x86-64, x86 and ARM (Linux 6.6 and later); older
// system headers do not name it yet.
#ifdef SYS_fchmodat2
constexpr long kFchmodat2 = SYS_fchmodat2;
#else
constexpr long kFchmodat2 = 452;
#endif

// Every call below resolves the name relative to the directory's descriptor;
// a name with a separator, "." or ".." would step out of it, and one holding
// a NUL byte would silently name a shorter one.
IoResult<const char*> single_component(const NativePath& name) {
    const std::string& s = name.native();
    if (s.empty() || s == "." || s == ".." || s.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
        return std::unexpected(
            IoError::custom(IoErrorKind::InvalidInput, "not a single file name: " + display_text(name)));
    }
    return s.c_str();
}

using posix::metadata_from_stat;

IoResult<Metadata> stat_child(int dir, const NativePath& name, int flags) {
    if (auto injected = fault::check(fault::Operation::Metadata)) return std::unexpected(*injected);
    auto c_name = single_component(name);
    if (!c_name) return std::unexpected(c_name.error());
    struct stat st {};
    if (::fstatat(dir, *c_name, &st, flags) != 0) return std::unexpected(last_os_error());
    return metadata_from_stat(st);
}

// Both names of a rename, after the injected fault a test may have armed.
IoResult<std::pair<const char*, const char*>> rename_names(const NativePath& from, const NativePath& to) {
    if (auto injected = fault::check(fault::Operation::Rename)) return std::unexpected(*injected);
    auto c_from = single_component(from);
    if (!c_from) return std::unexpected(c_from.error());
    auto c_to = single_component(to);
    if (!c_to) return std::unexpected(c_to.error());
    return std::pair{*c_from, *c_to};
}

// Changes a child's mode without following a link: should a link have been
// swapped in since the query, the change fails instead of reaching its target.
// The kernel's own call does this in one step; the C library's fallback for
// older kernels takes four (open, stat, change through /proc, close).
int change_mode_no_follow(int dir, const char* name, mode_t mode) {
    if (::syscall(kFchmodat2, dir, name, mode, AT_SYMLINK_NOFOLLOW) == 0) return 0;
    // Unknown to the kernel, or refused by a system-call filter that does not know it.
    if (errno != ENOSYS && errno != EPERM) return -1;
    return ::fchmodat(dir, name, mode, AT_SYMLINK_NOFOLLOW);
}

constexpr int directory_open_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

IoResult<Directory> Directory::open(const NativePath& path) {
    const char* c_path = path.empty() ? "." : path.c_str();
    const int fd = ::open(c_path, directory_open_flags);
    if (fd < 0) return std::unexpected(last_os_error());
    return Directory(fd, path);
}

Directory::Directory(Directory&& other) noexcept
    : handle_(std::exchange(other.handle_, invalid_handle)), path_(std::move(other.path_)) {}

Directory& Directory::operator=(Directory&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) ::close(handle_);
        handle_ = std::exchange(other.handle_, invalid_handle);
        path_ = std::move(other.path_);
    }
    return *this;
}

Directory::~Directory() {
    if (handle_ >= 0) ::close(handle_);
}

bool Directory::is_open() const { return handle_ >= 0; }

NativePath Directory::child_path(const NativePath& name) const { return path_ / name; }

IoResult<Directory> Directory::duplicate() const {
    const int fd = ::fcntl(handle_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(last_os_error());
    return Directory(fd, path_);
}

IoResult<Metadata> Directory::query_child(const NativePath& name) const {
    return stat_child(handle_, name, AT_SYMLINK_NOFOLLOW);
}

IoResult<Metadata> Directory::query_child_following(const NativePath& name) const {
    return stat_child(handle_, name, 0);
}

IoResult<Directory> Directory::open_child(const NativePath& name) const {
    auto c_name = single_component(name);
    if (!c_name) return std::unexpected(c_name.error());
    const int fd = ::openat(handle_, *c_name, directory_open_flags);
    if (fd < 0) return std::unexpected(last_os_error());
    return Directory(fd, child_path(name));
}

IoResult<void> Directory::create_child_directory(const NativePath& name) {
    if (auto injected = fault::check(fault::Operation::Create)) return std::unexpected(*injected);
    auto c_name = single_component(name);
    if (!c_name) return std::unexpected(c_name.error());
    if (::mkdirat(handle_, *c_name, 0777) != 0) return std::unexpected(last_os_error());
    return {};
}

IoResult<File> Directory::create_new_file(const NativePath& name) {
    if (auto injected = fault::check(fault::Operation::Create)) return std::unexpected(*injected);
    auto c_name = single_component(name);
    if (!c_name) return std::unexpected(c_name.error());
    const int fd = ::openat(handle_, *c_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(last_os_error());
    return File(fd);
}

IoResult<void> Directory::remove_child_file(const NativePath& name) {
    auto c_name = single_component(name);
    if (!c_name) return std::unexpected(c_name.error());
    if (::unlinkat(handle_, *c_name, 0) != 0) return std::unexpected(last_os_error());
    return {};
}

IoResult<void> Directory::rename_child_replace(const NativePath& from, const NativePath& to) {
    auto names = rename_names(from, to);
    if (!names) return std::unexpected(names.error());
    if (::renameat(handle_, names->first, handle_, names->second) != 0) return std::unexpected(last_os_error());
    return {};
}

IoResult<void> Directory::rename_child_no_replace(const NativePath& from, const NativePath& to) {
    auto names = rename_names(from, to);
    if (!names) return std::unexpected(names.error());
    const auto [c_from, c_to] = *names;
    if (::renameat2(handle_, c_from, handle_, c_to, RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return std::unexpected(last_os_error());
    // The file system cannot rename without replacing: linkat() refuses an
    // existing name just as atomically, and the old name is dropped afterwards.
    if (::linkat(handle_, c_from, handle_, c_to, 0) != 0) return std::unexpected(last_os_error());
    if (::unlinkat(handle_, c_from, 0) != 0) {
        // Both names now hold the file: take back the new one, so a failed
        // move leaves things as they were and the caller can drop the old.
        const IoError error = last_os_error();
        ::unlinkat(handle_, c_to, 0);
        return std::unexpected(error);
    }
    return {};
}

IoResult<void> Directory::set_child_modified_time(const NativePath& name, std::int64_t unix_seconds) {
    if (auto injected = fault::check(fault::Operation::Metadata)) return std::unexpected(*injected);
    auto c_name = single_component(name);
    if (!c_name) return std::unexpected(c_name.error());
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(unix_seconds);
    times[1].tv_nsec = 0;
    if (::utimensat(handle_, *c_name, times, AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(last_os_error());
    return {};
}

IoResult<void> Directory::set_child_readonly(const NativePath& name, bool readonly) {
    if (auto injected = fault::check(fault::Operation::Metadata)) return std::unexpected(*injected);
    auto c_name = single_component(name);
    if (!c_name) return std::unexpected(c_name.error());
    struct stat st {};
    if (::fstatat(handle_, *c_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(last_os_error());
    if (S_ISLNK(st.st_mode)) return std::unexpected(IoError::from_os(ELOOP));
    const mode_t before = st.st_mode & 07777;
    const mode_t mode = readonly ? (before & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) : (before | S_IWUSR);
    // Most extracted files already carry the flag asked for.
    if (mode == before) return {};
    if (change_mode_no_follow(handle_, *c_name, mode) != 0) return std::unexpected(last_os_error());
    return {};
}

}  // namespace orvanta::platform
