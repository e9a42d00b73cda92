#pragma once
// An open directory and operations on its children by name. Extraction walks
// the destination through these handles, so a folder that another process
// swaps for a link after it was opened is never followed: every child is
// reached from the handle of the folder that was checked, not by resolving a
// path string again.
//
// A child name is exactly one component: non-empty, not "." or "..", without a
// separator; anything else fails with InvalidInput before the system is asked.

#include <cstdint>
#include <filesystem>

#include "orvanta/platform/file.hpp"
#include "orvanta/platform/fs.hpp"

namespace orvanta::platform {

using NativePath = std::filesystem::path;

class Directory {
public:
    // Opens an existing directory. A link standing at the path's last component
    // is not followed (the call fails); folders above it are resolved as usual.
    // An empty path opens the current folder.
    [[nodiscard]] static IoResult<Directory> open(const NativePath& path);

    Directory() = default;
    Directory(Directory&& other) noexcept;
    Directory& operator=(Directory&& other) noexcept;
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    ~Directory();

    [[nodiscard]] bool is_open() const;
    // The local path this directory was opened as, for messages: the folder
    // itself may have been moved since.
    [[nodiscard]] const NativePath& path() const { return path_; }
    // path() joined with a child name.
    [[nodiscard]] NativePath child_path(const NativePath& name) const;

    // A second handle to the same directory.
    [[nodiscard]] IoResult<Directory> duplicate() const;

    // The child itself, never following a link.
    [[nodiscard]] IoResult<Metadata> query_child(const NativePath& name) const;
    // The object a child link points to (or the child itself when it is not a link).
    [[nodiscard]] IoResult<Metadata> query_child_following(const NativePath& name) const;
    // Opens a child directory; fails when the child is a link or not a directory.
    [[nodiscard]] IoResult<Directory> open_child(const NativePath& name) const;

    // One new child directory; fails with AlreadyExists when the name is taken.
    [[nodiscard]] IoResult<void> create_child_directory(const NativePath& name);
    // A new file for writing; fails with AlreadyExists if any object (a link
    // included, which is never followed) already has that name.
    [[nodiscard]] IoResult<File> create_new_file(const NativePath& name);
    // Removes a child that is not a directory (a link itself, never its target).
    [[nodiscard]] IoResult<void> remove_child_file(const NativePath& name);
    // Moves child from onto child to, replacing a file that stands there.
    [[nodiscard]] IoResult<void> rename_child_replace(const NativePath& from, const NativePath& to);
    // Moves child from onto child to; fails with AlreadyExists when to is taken
    // at the moment of the move, and then leaves both as they were.
    [[nodiscard]] IoResult<void> rename_child_no_replace(const NativePath& from, const NativePath& to);
    // Sets only the child's last-write time (whole seconds, zero fraction);
    // other times stay. A link's own time would be set, never its target's.
    [[nodiscard]] IoResult<void> set_child_modified_time(const NativePath& name, std::int64_t unix_seconds);
    // Sets or clears the child's read-only attribute, every other attribute
    // unchanged. Refused for a link.
    [[nodiscard]] IoResult<void> set_child_readonly(const NativePath& name, bool readonly);

#ifdef _WIN32
    using Handle = void*;
    static constexpr Handle invalid_handle = nullptr;
#else
    using Handle = int;
    static constexpr Handle invalid_handle = -1;
#endif
    [[nodiscard]] Handle native_handle() const { return handle_; }

private:
    Directory(Handle handle, NativePath path) : handle_(handle), path_(std::move(path)) {}

    Handle handle_ = invalid_handle;
    NativePath path_;
};

}  // namespace orvanta::platform
