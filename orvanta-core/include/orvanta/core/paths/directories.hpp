#pragma once
// On-disk checks of extraction: directories on the way to an entry must be
// real directories, and no link may stand at a file's final path. Every check
// uses the link-free query; none follows a link.
//
// Two forms. The path forms take local paths and re-resolve them on every
// call. The handle forms walk from an open destination directory, one child
// at a time, and hand back open handles: extraction uses these, so a folder
// swapped for a link by another process after it was checked is never
// followed. Errors carry local paths (the destination joined with the
// components), exactly as the path forms would name them.

#include <optional>
#include <string>
#include <string_view>

#include "orvanta/core/error.hpp"
#include "orvanta/platform/directory.hpp"

namespace orvanta::core {

using platform::Directory;

// --- Path forms ---

// Link-free query of path: a link is UnsafePath (display text), a real
// directory succeeds, anything else is OutputPathExists; a failed query is Io.
[[nodiscard]] Result<void> check_real_directory(const NativePath& path);
// Creates path as one directory when nothing stands there (Io on failure, also
// when it appeared meanwhile), then requires a real directory as above.
[[nodiscard]] Result<void> ensure_real_directory(const NativePath& path);
// Ensures every level of a directory entry below destination, down to and
// including its own directory, and returns the entry's local path.
[[nodiscard]] Result<NativePath> create_entry_directories(const NativePath& destination,
                                                          std::string_view archive_path);
// Ensures every level of a file entry below destination above the file itself;
// a one-component path creates nothing.
[[nodiscard]] Result<void> create_parent_directories(const NativePath& destination, std::string_view archive_path);
// Succeeds unless a link (dangling or not) stands at path (UnsafePath, display
// text); nothing there, a file or a directory all succeed. Other query failures: Io.
[[nodiscard]] Result<void> check_extraction_target(const NativePath& path);

// --- Handle forms ---

// check_real_directory on an existing destination, then opens it.
[[nodiscard]] Result<Directory> open_destination(const NativePath& destination);
// check_real_directory on the child name of parent, then opens it.
[[nodiscard]] Result<Directory> open_real_directory(const Directory& parent, const NativePath& name);
// ensure_real_directory on the child name of parent, then opens it.
[[nodiscard]] Result<Directory> ensure_real_directory(Directory& parent, const NativePath& name);
// create_entry_directories below an open destination; the result is the entry's
// own directory, whose path() is the entry's local path.
[[nodiscard]] Result<Directory> create_entry_directories(Directory& destination, std::string_view archive_path);

// Where a file entry goes: its open parent folder and its final name in it.
struct FileTarget {
    Directory parent;
    NativePath name;        // the archive path's last component, as a native name
    std::string utf8_name;  // the same component as stored in the archive
    NativePath path;        // the final local path, parent.child_path(name)
};
// create_parent_directories below an open destination. For a one-component
// path the parent is a second handle to the destination itself.
[[nodiscard]] Result<FileTarget> create_parent_directories(Directory& destination, std::string_view archive_path);
// check_extraction_target for the child name of parent.
[[nodiscard]] Result<void> check_extraction_target(const Directory& parent, const NativePath& name);
// The same check, also handing back what the query found: nothing, or an
// object that is not a link.
[[nodiscard]] Result<std::optional<platform::Metadata>> query_extraction_target(const Directory& parent,
                                                                                const NativePath& name);

}  // namespace orvanta::core
