#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "orvanta/platform/fault_injection.hpp"
#include "orvanta/platform/fs.hpp"
#include "stat_metadata.hpp"

namespace orvanta::platform {

namespace {

IoError last_os_error() { return IoError::from_os(errno); }

using posix::metadata_from_stat;

}  // namespace

IoResult<Metadata> query_metadata(const NativePath& path) {
    if (auto injected = fault::check(fault::Operation::Metadata)) return std::unexpected(*injected);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::unexpected(last_os_error());
    return metadata_from_stat(st);
}

IoResult<Metadata> query_metadata_following(const NativePath& path) {
    if (auto injected = fault::check(fault::Operation::Metadata)) return std::unexpected(*injected);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::unexpected(last_os_error());
    return metadata_from_stat(st);
}

IoResult<std::vector<NativePath>> list_directory(const NativePath& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::unexpected(last_os_error());
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const IoError e = last_os_error();
        ::close(fd);
        return std::unexpected(e);
    }
    std::unique_ptr<DIR, int (*)(DIR*)> guard(dir, ::closedir);
    std::vector<NativePath> names;
    for (;;) {
        errno = 0;
        const dirent* ent = ::readdir(dir);
        if (!ent) {
            if (errno != 0) return std::unexpected(last_os_error());
            break;
        }
        if (std::strcmp(ent->d_name, ".") == 0 || std::strcmp(ent->d_name, "..") == 0) continue;
        names.emplace_back(ent->d_name);
    }
    return names;
}

IoResult<void> create_directory(const NativePath& path) {
    if (auto injected = fault::check(fault::Operation::Create)) return std::unexpected(*injected);
    if (::mkdir(path.c_str(), 0777) != 0) return std::unexpected(last_os_error());
    return {};
}

IoResult<void> create_directories(const NativePath& path) {
    if (path.empty()) return {};
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return {};
        return std::unexpected(IoError::from_os(EEXIST));
    }
    const NativePath parent = path.parent_path();
    if (!parent.empty() && parent != path) {
        if (auto r = platform::create_directories(parent); !r) return r;
    }
    if (auto injected = fault::check(fault::Operation::Create)) return std::unexpected(*injected);
    if (::mkdir(path.c_str(), 0777) != 0) {
        // Another process may have created it meanwhile; a directory is what we wanted.
        if (errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
        return std::unexpected(last_os_error());
    }
    return {};
}

IoResult<void> remove_file(const NativePath& path) {
    if (::unlink(path.c_str()) != 0) return std::unexpected(last_os_error());
    return {};
}

IoResult<void> rename_replace(const NativePath& from, const NativePath& to) {
    if (auto injected = fault::check(fault::Operation::Rename)) return std::unexpected(*injected);
    if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(last_os_error());
    return {};
}

IoResult<void> rename_no_replace(const NativePath& from, const NativePath& to) {
    if (auto injected = fault::check(fault::Operation::Rename)) return std::unexpected(*injected);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return std::unexpected(last_os_error());
    // The file system cannot rename without replacing: link() refuses an existing name.
    if (::link(from.c_str(), to.c_str()) != 0) return std::unexpected(last_os_error());
    if (::unlink(from.c_str()) != 0) {
        // Both names now hold the file: take back the new one, so a failed
        // move leaves things as they were.
        const IoError error = last_os_error();
        ::unlink(to.c_str());
        return std::unexpected(error);
    }
    return {};
}

IoResult<void> set_modified_time(const NativePath& path, std::int64_t unix_seconds) {
    if (auto injected = fault::check(fault::Operation::Metadata)) return std::unexpected(*injected);
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(unix_seconds);
    times[1].tv_nsec = 0;
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return std::unexpected(last_os_error());
    return {};
}

IoResult<void> set_readonly(const NativePath& path, bool readonly) {
    if (auto injected = fault::check(fault::Operation::Metadata)) return std::unexpected(*injected);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::unexpected(last_os_error());
    mode_t mode = st.st_mode & 07777;
    mode = readonly ? (mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    if (::fchmodat(AT_FDCWD, path.c_str(), mode, 0) != 0) return std::unexpected(last_os_error());
    return {};
}

}  // namespace orvanta::platform
