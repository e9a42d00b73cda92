#include "orvanta/core/paths/directories.hpp"

#include <optional>
#include <span>
#include <utility>

#include "orvanta/core/paths/archive_path.hpp"
#include "orvanta/platform/fs.hpp"
#include "orvanta/platform/text.hpp"

namespace orvanta::core {

namespace {

using platform::IoResult;
using platform::Metadata;

Error unsafe_local_path(const NativePath& path) { return Error::unsafe_path(platform::display_text(path)); }

// Judges an object that a link-free query found at path.
Result<void> require_real_directory(const Metadata& found, const NativePath& path) {
    if (found.is_link) return std::unexpected(unsafe_local_path(path));
    if (!found.is_directory) return std::unexpected(Error::output_path_exists(path));
    return {};
}

template <class Query>
Result<void> check_real_directory_with(const NativePath& path, Query&& query) {
    const IoResult<Metadata> found = query();
    if (!found) return std::unexpected(Error(found.error()));
    return require_real_directory(*found, path);
}

// The first steps of ensuring a directory, shared by both forms: an existing
// object is judged, a missing one is created. Yields whether it was created,
// so the caller can check what it made.
template <class Query, class Create>
Result<bool> ensure_with(const NativePath& path, Query&& query, Create&& create) {
    const IoResult<Metadata> found = query();
    if (found) {
        if (auto judged = require_real_directory(*found, path); !judged) return std::unexpected(judged.error());
        return false;
    }
    if (found.error().kind() != IoErrorKind::NotFound) return std::unexpected(Error(found.error()));
    if (auto created = create(); !created) {
        // Another process (a second extraction into the same folder) may have
        // made it since the query; what stands there now is judged like
        // anything found.
        if (created.error().kind() == IoErrorKind::AlreadyExists) {
            if (const IoResult<Metadata> now = query()) {
                if (auto judged = require_real_directory(*now, path); !judged) return std::unexpected(judged.error());
                return false;
            }
        }
        return std::unexpected(Error(created.error()));
    }
    return true;
}

// Opens a directory that a check found real. The open itself refuses a link
// or a non-directory, so a failure means the object changed after the check;
// what stands there now decides between UnsafePath, OutputPathExists and Io.
template <class Query, class Open>
Result<Directory> open_checked(const NativePath& path, Query&& query, Open&& open) {
    IoResult<Directory> opened = open();
    if (opened) return std::move(*opened);
    if (const IoResult<Metadata> found = query()) {
        if (auto judged = require_real_directory(*found, path); !judged) return std::unexpected(judged.error());
    }
    return std::unexpected(Error(opened.error()));
}

template <class Query>
Result<std::optional<Metadata>> query_extraction_target_with(const NativePath& path, Query&& query) {
    const IoResult<Metadata> found = query();
    if (!found) {
        if (found.error().kind() == IoErrorKind::NotFound) return std::nullopt;
        return std::unexpected(Error(found.error()));
    }
    if (found->is_link) return std::unexpected(unsafe_local_path(path));
    return *found;
}

template <class Query>
Result<void> check_extraction_target_with(const NativePath& path, Query&& query) {
    if (auto found = query_extraction_target_with(path, query); !found) return std::unexpected(found.error());
    return {};
}

// Ensures each component below start in turn and returns the handle of the
// last one reached (a second handle to start when there are none).
Result<Directory> walk_directories(Directory& start, std::span<const std::string_view> components) {
    std::optional<Directory> current;
    for (const std::string_view component : components) {
        Directory& here = current ? *current : start;
        Result<Directory> next = ensure_real_directory(here, platform::from_utf8(component));
        if (!next) return std::unexpected(next.error());
        current = std::move(*next);
    }
    if (current) return std::move(*current);
    IoResult<Directory> again = start.duplicate();
    if (!again) return std::unexpected(Error(again.error()));
    return std::move(*again);
}

}  // namespace

Result<void> check_real_directory(const NativePath& path) {
    return check_real_directory_with(path, [&] { return platform::query_metadata(path); });
}

Result<void> ensure_real_directory(const NativePath& path) {
    const Result<bool> created = ensure_with(
        path, [&] { return platform::query_metadata(path); }, [&] { return platform::create_directory(path); });
    if (!created) return std::unexpected(created.error());
    if (*created) return check_real_directory(path);
    return {};
}

Result<NativePath> create_entry_directories(const NativePath& destination, std::string_view archive_path) {
    // The text rule first, so that a refused path touches nothing on disk.
    if (auto checked = check_archive_path(archive_path); !checked) return std::unexpected(checked.error());
    Result<Directory> root = open_destination(destination);
    if (!root) return std::unexpected(root.error());
    Result<Directory> entry = create_entry_directories(*root, archive_path);
    if (!entry) return std::unexpected(entry.error());
    return entry->path();
}

Result<void> create_parent_directories(const NativePath& destination, std::string_view archive_path) {
    const auto components = archive_path_components(archive_path);
    if (!components) return std::unexpected(components.error());
    if (components->size() == 1) return {};
    Result<Directory> root = open_destination(destination);
    if (!root) return std::unexpected(root.error());
    if (Result<FileTarget> target = create_parent_directories(*root, archive_path); !target) {
        return std::unexpected(target.error());
    }
    return {};
}

Result<void> check_extraction_target(const NativePath& path) {
    return check_extraction_target_with(path, [&] { return platform::query_metadata(path); });
}

Result<Directory> open_destination(const NativePath& destination) {
    const auto query = [&] { return platform::query_metadata(destination); };
    if (auto checked = check_real_directory_with(destination, query); !checked) {
        return std::unexpected(checked.error());
    }
    return open_checked(destination, query, [&] { return Directory::open(destination); });
}

Result<Directory> open_real_directory(const Directory& parent, const NativePath& name) {
    // The open refuses a link and a non-directory by itself, so when it
    // succeeds the query could only have agreed; only a refusal needs the
    // query to tell which error it is.
    if (IoResult<Directory> opened = parent.open_child(name)) return std::move(*opened);
    const NativePath path = parent.child_path(name);
    const auto query = [&] { return parent.query_child(name); };
    if (auto checked = check_real_directory_with(path, query); !checked) return std::unexpected(checked.error());
    return open_checked(path, query, [&] { return parent.open_child(name); });
}

Result<Directory> ensure_real_directory(Directory& parent, const NativePath& name) {
    // An existing real directory, as in open_real_directory; anything else
    // takes the full way of query, creation and checked open.
    if (IoResult<Directory> opened = parent.open_child(name)) return std::move(*opened);
    const NativePath path = parent.child_path(name);
    const auto query = [&] { return parent.query_child(name); };
    const Result<bool> created = ensure_with(path, query, [&] { return parent.create_child_directory(name); });
    if (!created) return std::unexpected(created.error());
    return open_checked(path, query, [&] { return parent.open_child(name); });
}

Result<Directory> create_entry_directories(Directory& destination, std::string_view archive_path) {
    const auto components = archive_path_components(archive_path);
    if (!components) return std::unexpected(components.error());
    return walk_directories(destination, *components);
}

Result<FileTarget> create_parent_directories(Directory& destination, std::string_view archive_path) {
    const auto components = archive_path_components(archive_path);
    if (!components) return std::unexpected(components.error());
    const std::span<const std::string_view> all(*components);
    Result<Directory> parent = walk_directories(destination, all.first(all.size() - 1));
    if (!parent) return std::unexpected(parent.error());
    const std::string_view last = all.back();
    NativePath name = platform::from_utf8(last);
    NativePath path = parent->child_path(name);
    return FileTarget{std::move(*parent), std::move(name), std::string(last), std::move(path)};
}

Result<void> check_extraction_target(const Directory& parent, const NativePath& name) {
    return check_extraction_target_with(parent.child_path(name), [&] { return parent.query_child(name); });
}

Result<std::optional<Metadata>> query_extraction_target(const Directory& parent, const NativePath& name) {
    return query_extraction_target_with(parent.child_path(name), [&] { return parent.query_child(name); });
}

}  // namespace orvanta::core
