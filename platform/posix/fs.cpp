#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "orvanta/platform/fault_injection.hpp"
#include "orvanta/platform/fs.hpp"
#include "stat_metadata.hpp"

namespace orvanta::platform {

namespace {

IoError last_os_error() { return IoError::from_os(errno); }

using posix::metadata_from_stat;

// Calls on_child(descriptor of the directory, name) for every child of the
// directory but "." and "..". The directory itself is not followed when it
// is a link.
template <class OnChild>
IoResult<void> for_each_child(const NativePath& path, OnChild on_child) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::unexpected(last_os_error());
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const IoError e = last_os_error();
        ::close(fd);
        return std::unexpected(e);
    }
    std::unique_ptr<DIR, int (*)(DIR*)> guard(dir, ::closedir);
    for (;;) {
        errno = 0;
        const dirent* ent = ::readdir(dir);
        if (!ent) {
            if (errno != 0) return std::unexpected(last_os_error());
            return {};
        }
        if (std::strcmp(ent->d_name, ".") == 0 || std::strcmp(ent->d_name, "..") == 0) continue;
        on_child(fd, ent->d_name);
    }
}

// The length of parent / name, the path query_metadata would be given.
std::size_t joined_length(const NativePath& parent, std::string_view name) {
    const std::string& p = parent.native();
    const bool separator = !p.empty() && p.back() != '/';
    return p.size() + (separator ? 1 : 0) + name.size();
}

// What query_metadata(parent / name) gives, without walking the folders of
// parent again. The system refuses a whole path of PATH_MAX bytes or more,
// which the query relative to the folder would not notice; that refusal is
// kept, so the child fails here as it would by its path (and as opening its
// content by that path later would).
IoResult<Metadata> query_child(int dir, const NativePath& parent, const char* name) {
    if (auto injected = fault::check(fault::Operation::Metadata)) return std::unexpected(*injected);
    if (joined_length(parent, name) >= PATH_MAX) return std::unexpected(IoError::from_os(ENAMETOOLONG));
    struct stat st {};
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(last_os_error());
    return metadata_from_stat(st);
}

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
    std::vector<NativePath> names;
    auto read = for_each_child(path, [&](int, const char* name) { names.emplace_back(name); });
    if (!read) return std::unexpected(read.error());
    return names;
}

IoResult<std::vector<ChildEntry>> list_directory_with_metadata(const NativePath& path) {
    std::vector<ChildEntry> children;
    auto read = for_each_child(path, [&](int dir, const char* name) {
        children.push_back({NativePath(name), query_child(dir, path, name)});
    });
    if (!read) return std::unexpected(read.error());
    return children;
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
