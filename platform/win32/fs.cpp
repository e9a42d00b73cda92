/*
 * Implements the path-based file-system calls on Windows. Queries and listings open a handle with
 * win32::open_for_attributes and read through it. Creation, removal, renaming and attribute
 * changes use path-based Win32 calls on call_path(path). Metadata queries, creation, renaming and
 * attribute changes first consult fault::check and return its injected error unchanged.
 */
#include "win32.hpp"

#include <utility>
#include <vector>

#include "orvanta/platform/fault_injection.hpp"
#include "orvanta/platform/fs.hpp"

namespace orvanta::platform {

using win32::call_path;
using win32::last_error;

namespace {

IoResult<Metadata> query(const NativePath& path, bool follow) {
    if (auto injected = fault::check(fault::Operation::Metadata)) return std::unexpected(*injected);
    // follow chooses whether a link at the path is described itself or resolved to its target.
    auto h = win32::open_for_attributes(path, FILE_READ_ATTRIBUTES, follow);
    if (!h) return std::unexpected(h.error());
    return win32::metadata_of(h->get());
}

// The attributes of a path, following links, or INVALID_FILE_ATTRIBUTES.
DWORD attributes_of(const NativePath& path) { return ::GetFileAttributesW(call_path(path).c_str()); }

}  // namespace

IoResult<Metadata> query_metadata(const NativePath& path) { return query(path, false); }

IoResult<Metadata> query_metadata_following(const NativePath& path) { return query(path, true); }

IoResult<std::vector<NativePath>> list_directory(const NativePath& path) {
    // The folder itself is opened without following a link, as the posix
    // backend does with O_NOFOLLOW, and then read through its handle.
    auto h = win32::open_for_attributes(path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE, false);
    if (!h) return std::unexpected(h.error());
    auto meta = win32::metadata_of(h->get());
    if (!meta) return std::unexpected(meta.error());
    // Anything that metadata_of does not report as a directory is refused with ERROR_DIRECTORY
    // before listing.
    if (!meta->is_directory) return std::unexpected(win32::os_error(ERROR_DIRECTORY));

    std::vector<NativePath> names;
    std::vector<std::uint64_t> storage(64 * 1024 / sizeof(std::uint64_t));  // 8-byte aligned records
    auto* buffer = reinterpret_cast<std::uint8_t*>(storage.data());
    const auto buffer_size = static_cast<DWORD>(storage.size() * sizeof(std::uint64_t));
    // The first call uses the restart class to read from the first entry. Later calls continue
    // where the previous batch ended, until ERROR_NO_MORE_FILES ends the loop.
    FILE_INFO_BY_HANDLE_CLASS info_class = FileFullDirectoryRestartInfo;
    for (;;) {
        if (!::GetFileInformationByHandleEx(h->get(), info_class, buffer, buffer_size)) {
            const DWORD code = ::GetLastError();
            if (code == ERROR_NO_MORE_FILES) break;
            return std::unexpected(win32::os_error(code));
        }
        info_class = FileFullDirectoryInfo;
        for (std::size_t offset = 0;;) {
            const auto* entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(buffer + offset);
            // FileNameLength counts bytes and the name has no terminator, so it is divided into a
            // character count.
            const std::wstring_view name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") names.emplace_back(std::wstring(name));
            // Records are chained by NextEntryOffset, and zero marks the last record in this
            // batch.
            if (entry->NextEntryOffset == 0) break;
            offset += entry->NextEntryOffset;
        }
    }
    return names;
}

IoResult<std::vector<ChildEntry>> list_directory_with_metadata(const NativePath& path) {
    auto names = list_directory(path);
    if (!names) return std::unexpected(names.error());
    std::vector<ChildEntry> children;
    children.reserve(names->size());
    // Each child is queried without following links. A failed query still yields an entry carrying
    // that error, so one unreadable child does not fail the listing.
    for (NativePath& name : *names) {
        auto metadata = query_metadata(path / name);
        children.push_back({std::move(name), std::move(metadata)});
    }
    return children;
}

IoResult<void> create_directory(const NativePath& path) {
    if (auto injected = fault::check(fault::Operation::Create)) return std::unexpected(*injected);
    if (!::CreateDirectoryW(call_path(path).c_str(), nullptr)) return std::unexpected(last_error());
    return {};
}

IoResult<void> create_directories(const NativePath& path) {
    if (path.empty()) return {};
    // GetFileAttributesW follows links, so a link to a directory counts as an existing directory.
    // Any other existing object fails with ERROR_ALREADY_EXISTS.
    const DWORD attributes = attributes_of(path);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {};
        return std::unexpected(win32::os_error(ERROR_ALREADY_EXISTS));
    }
    const NativePath parent = path.parent_path();
    // A root ("C:\", "\\server\share\") is its own parent and is never created.
    if (!parent.empty() && parent != path && path.relative_path() != NativePath()) {
        if (auto r = platform::create_directories(parent); !r) return r;
    }
    // Each level that reaches creation consults the hook, so an injected error can stop the chain
    // at any depth.
    if (auto injected = fault::check(fault::Operation::Create)) return std::unexpected(*injected);
    if (!::CreateDirectoryW(call_path(path).c_str(), nullptr)) {
        const DWORD code = ::GetLastError();
        // Another process may have created it meanwhile; a directory is what we wanted.
        if (code == ERROR_ALREADY_EXISTS) {
            const DWORD now = attributes_of(path);
            if (now != INVALID_FILE_ATTRIBUTES && (now & FILE_ATTRIBUTE_DIRECTORY)) return {};
        }
        return std::unexpected(win32::os_error(code));
    }
    return {};
}

IoResult<void> remove_file(const NativePath& path) {
    const std::wstring p = call_path(path);
    if (::DeleteFileW(p.c_str())) return {};
    // The code is saved at once, because query_metadata below makes further system calls. It is
    // the code reported when the fallback does not apply.
    const DWORD code = ::GetLastError();
    // A link to a directory (symbolic link or junction) is removed as a directory
    // entry; its target stays untouched.
    auto meta = query_metadata(path);
    // RemoveDirectoryW is only tried for a link, never for a real directory.
    if (meta && meta->is_link && ::RemoveDirectoryW(p.c_str())) return {};
    return std::unexpected(win32::os_error(code));
}

IoResult<void> rename_replace(const NativePath& from, const NativePath& to) {
    if (auto injected = fault::check(fault::Operation::Rename)) return std::unexpected(*injected);
    // MOVEFILE_REPLACE_EXISTING allows an existing target to be overwritten. Without it, as in
    // rename_no_replace, MoveFileExW fails when the target exists.
    if (!::MoveFileExW(call_path(from).c_str(), call_path(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        return std::unexpected(last_error());
    }
    return {};
}

IoResult<void> rename_no_replace(const NativePath& from, const NativePath& to) {
    if (auto injected = fault::check(fault::Operation::Rename)) return std::unexpected(*injected);
    if (!::MoveFileExW(call_path(from).c_str(), call_path(to).c_str(), 0)) return std::unexpected(last_error());
    return {};
}

IoResult<void> set_modified_time(const NativePath& path, std::int64_t unix_seconds) {
    if (auto injected = fault::check(fault::Operation::Metadata)) return std::unexpected(*injected);
    // Unlike Directory::set_child_modified_time, this follows a link and sets its target's time.
    auto h = win32::open_for_attributes(path, FILE_WRITE_ATTRIBUTES, true);
    if (!h) return std::unexpected(h.error());
    return win32::set_last_write(h->get(), unix_seconds);
}

IoResult<void> set_readonly(const NativePath& path, bool readonly) {
    if (auto injected = fault::check(fault::Operation::Metadata)) return std::unexpected(*injected);
    const std::wstring p = call_path(path);
    const DWORD attributes = ::GetFileAttributesW(p.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::unexpected(last_error());
    DWORD wanted = readonly ? (attributes | FILE_ATTRIBUTE_READONLY) : (attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
    // Nothing is written when the bit already has the wanted value.
    if (wanted == attributes) return {};
    // An empty set is written as FILE_ATTRIBUTE_NORMAL. Clearing read-only from attributes 0x1
    // leaves 0, so NORMAL is written.
    if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileAttributesW(p.c_str(), wanted)) return std::unexpected(last_error());
    return {};
}

}  // namespace orvanta::platform
