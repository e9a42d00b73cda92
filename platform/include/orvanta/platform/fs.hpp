#pragma once
// File-system queries and changes by path. Nothing here follows a link unless
// its name says so.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "orvanta/platform/io_error.hpp"

namespace orvanta::platform {

using NativePath = std::filesystem::path;

struct Metadata {
    bool is_link = false;       // a symbolic link or junction (never followed by the link-free query)
    bool is_directory = false;  // a directory that is not a link
    bool readonly = false;      // the read-only attribute (posix: owner has no write permission)
    std::uint64_t size = 0;
    // Last-write time split into whole seconds since 1970 (rounded down) and the remaining nanoseconds.
    std::int64_t modified_seconds = 0;
    std::uint32_t modified_nanos = 0;
};

// The object itself, never following a link.
[[nodiscard]] IoResult<Metadata> query_metadata(const NativePath& path);
// The object a link points to (or the object itself when it is not a link).
[[nodiscard]] IoResult<Metadata> query_metadata_following(const NativePath& path);

// The names of a directory's children (without "." and ".."), in no particular order.
[[nodiscard]] IoResult<std::vector<NativePath>> list_directory(const NativePath& path);

// A child of a listed directory and what query_metadata(directory / name)
// gives for it, error included.
struct ChildEntry {
    NativePath name;
    IoResult<Metadata> metadata;
};
// The children of a directory (without "." and ".."), in no particular order,
// each with its metadata. The directory failing to list fails the call; a
// child that cannot be queried only carries its error. Cheaper than listing
// and then querying every child by its whole path, which walks all the
// folders above it again for each child.
[[nodiscard]] IoResult<std::vector<ChildEntry>> list_directory_with_metadata(const NativePath& path);

// One directory; fails with AlreadyExists when the name is taken.
[[nodiscard]] IoResult<void> create_directory(const NativePath& path);
// The directory and every missing one above it; an existing directory is fine.
[[nodiscard]] IoResult<void> create_directories(const NativePath& path);

[[nodiscard]] IoResult<void> remove_file(const NativePath& path);
// Moves from onto to, replacing a file that stands there.
[[nodiscard]] IoResult<void> rename_replace(const NativePath& from, const NativePath& to);
// Moves from onto to, failing with AlreadyExists when to is taken at the moment of the move.
[[nodiscard]] IoResult<void> rename_no_replace(const NativePath& from, const NativePath& to);

// Sets only the last-write time (whole seconds, zero fraction); other times stay.
[[nodiscard]] IoResult<void> set_modified_time(const NativePath& path, std::int64_t unix_seconds);
// Sets or clears the read-only attribute, leaving every other attribute as it is.
[[nodiscard]] IoResult<void> set_readonly(const NativePath& path, bool readonly);

}  // namespace orvanta::platform
