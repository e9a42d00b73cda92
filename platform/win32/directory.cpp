/*
 * Implements Directory on Windows as an open directory handle plus the path it was reached by, and
 * does every child operation relative to that handle. Each method first checks that the name is
 * one component, then opens the child with NtCreateFile against the handle, mostly without
 * following a reparse point, and acts on the child handle, which closes when it leaves scope.
 * Directory objects are only made for real directories. Creation, renaming and attribute changes
 * first consult fault::check and return its injected error unchanged.
 */
#include "win32.hpp"

#include <winternl.h>

#include <string>
#include <vector>

#include "orvanta/platform/directory.hpp"
#include "orvanta/platform/fault_injection.hpp"
#include "orvanta/platform/text.hpp"

namespace orvanta::platform {

using win32::OwnedHandle;

namespace {

// Every call below opens the child by name relative to the directory's handle
// (NtCreateFile with a root directory), so the folder that was checked is the
// one used, whatever happens to its path meanwhile. A name with a separator,
// ".", ".." or a stream colon would step out of it.
IoResult<std::wstring_view> single_component(const NativePath& name) {
    const std::wstring& s = name.native();
    // The rejection happens before any system call, with InvalidInput and the name shown through
    // display_text.
    if (s.empty() || s == L"." || s == L".." || s.find_first_of(L"\\/:") != std::wstring::npos ||
        s.find(L'\0') != std::wstring::npos) {
        return std::unexpected(
            IoError::custom(IoErrorKind::InvalidInput, "not a single file name: " + display_text(name)));
    }
    return std::wstring_view(s);
}

IoError status_error(NTSTATUS status) {
    // Native status codes are mapped to Win32 error codes, so these failures read like those from
    // the Win32 calls.
    return win32::os_error(::RtlNtStatusToDosError(status));
}

constexpr ULONG share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr ULONG synchronous = FILE_SYNCHRONOUS_IO_NONALERT;
// These are the rights to list, traverse and inspect a directory. SYNCHRONIZE goes with the
// synchronous I/O option.
constexpr ACCESS_MASK directory_access = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

struct OpenRequest {
    ACCESS_MASK access;
    ULONG disposition;  // FILE_OPEN or FILE_CREATE
    ULONG options;      // FILE_DIRECTORY_FILE, FILE_OPEN_REPARSE_POINT, ...
    // This is the attribute set given to a newly created object; it stays 0 for plain opens.
    ULONG attributes = 0;
};

IoResult<OwnedHandle> open_child_handle(HANDLE root, std::wstring_view name, const OpenRequest& request) {
    UNICODE_STRING object_name;
    object_name.Buffer = const_cast<wchar_t*>(name.data());
    // UNICODE_STRING lengths count bytes, not characters, and need no terminator, so the view is
    // used as it stands.
    object_name.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    object_name.MaximumLength = object_name.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &object_name, OBJ_CASE_INSENSITIVE, root, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE h = nullptr;
    // Every open shares read, write and delete access, and asks for synchronous I/O, so calls on
    // the handle complete before returning.
    const NTSTATUS status =
        ::NtCreateFile(&h, request.access | SYNCHRONIZE, &attributes, &io, nullptr, request.attributes, share_all,
                       request.disposition, request.options | synchronous | FILE_OPEN_FOR_BACKUP_INTENT, nullptr, 0);
    // Only negative NTSTATUS values are failures; success and informational codes both yield the
    // handle.
    if (status < 0) return std::unexpected(status_error(status));
    return OwnedHandle(h);
}

IoResult<OwnedHandle> open_existing_child(HANDLE root, const NativePath& name, ACCESS_MASK access, bool follow) {
    auto n = single_component(name);
    if (!n) return std::unexpected(n.error());
    // With follow false the reparse point itself is opened, so a link at the name is queried,
    // renamed or changed rather than its target.
    return open_child_handle(root, *n, {access, FILE_OPEN, follow ? 0u : ULONG{FILE_OPEN_REPARSE_POINT}});
}

IoResult<Metadata> query(HANDLE root, const NativePath& name, bool follow) {
    if (auto injected = fault::check(fault::Operation::Metadata)) return std::unexpected(*injected);
    auto h = open_existing_child(root, name, FILE_READ_ATTRIBUTES, follow);
    if (!h) return std::unexpected(h.error());
    return win32::metadata_of(h->get());
}

// A directory handle is only handed out for a real directory, never for a link.
IoResult<void> check_plain_directory(HANDLE h) {
    auto meta = win32::metadata_of(h);
    if (!meta) return std::unexpected(meta.error());
    // ERROR_DIRECTORY is reported both for a link and for anything that is not a directory.
    if (meta->is_link || !meta->is_directory) return std::unexpected(win32::os_error(ERROR_DIRECTORY));
    return {};
}

IoResult<void> rename_child(HANDLE root, const NativePath& from, const NativePath& to, bool replace) {
    auto target = single_component(to);
    if (!target) return std::unexpected(target.error());
    auto h = open_existing_child(root, from, DELETE, false);
    if (!h) return std::unexpected(h.error());
    const std::size_t name_bytes = target->size() * sizeof(wchar_t);
    // The buffer holds the struct plus the whole name and is zero-filled; FileNameLength counts
    // bytes, so no terminator is written.
    std::vector<std::uint8_t> storage(sizeof(FILE_RENAME_INFO) + name_bytes, 0);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(storage.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    // With RootDirectory set, the new name is resolved relative to the same directory handle, so
    // the child stays in this folder.
    info->RootDirectory = root;
    info->FileNameLength = static_cast<DWORD>(name_bytes);
    std::copy(target->begin(), target->end(), info->FileName);
    // Straight to the system call: SetFileInformationByHandle may take the new
    // name for a path of its own and resolve it against the current folder.
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = ::NtSetInformationFile(h->get(), &io, info, static_cast<ULONG>(storage.size()),
                                                   FileRenameInformation);
    if (status < 0) return std::unexpected(status_error(status));
    return {};
}

}  // namespace

IoResult<Directory> Directory::open(const NativePath& path) {
    // An empty path opens the current folder, but path_ stays empty, so child_path then yields the
    // bare child name.
    auto h = win32::open_for_attributes(path.empty() ? NativePath(L".") : path, directory_access, false);
    if (!h) return std::unexpected(h.error());
    // The check runs before release(), so on failure the OwnedHandle still owns the handle and
    // closes it.
    if (auto ok = check_plain_directory(h->get()); !ok) return std::unexpected(ok.error());
    return Directory(h->release(), path);
}

Directory::Directory(Directory&& other) noexcept
    : handle_(std::exchange(other.handle_, invalid_handle)), path_(std::move(other.path_)) {}

Directory& Directory::operator=(Directory&& other) noexcept {
    if (this != &other) {
        if (handle_) ::CloseHandle(handle_);
        handle_ = std::exchange(other.handle_, invalid_handle);
        path_ = std::move(other.path_);
    }
    return *this;
}

Directory::~Directory() {
    if (handle_) ::CloseHandle(handle_);
}

bool Directory::is_open() const { return handle_ != invalid_handle; }

NativePath Directory::child_path(const NativePath& name) const { return path_ / name; }

IoResult<Directory> Directory::duplicate() const {
    HANDLE copy = nullptr;
    HANDLE self = ::GetCurrentProcess();
    // The copy has the same access and is not inheritable; each Directory then closes its own
    // handle.
    if (!::DuplicateHandle(self, handle_, self, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        return std::unexpected(win32::last_error());
    }
    return Directory(copy, path_);
}

IoResult<Metadata> Directory::query_child(const NativePath& name) const { return query(handle_, name, false); }

IoResult<Metadata> Directory::query_child_following(const NativePath& name) const {
    return query(handle_, name, true);
}

IoResult<Directory> Directory::open_child(const NativePath& name) const {
    auto n = single_component(name);
    if (!n) return std::unexpected(n.error());
    // FILE_DIRECTORY_FILE makes the open fail for a file. Opening the reparse point itself lets
    // check_plain_directory refuse a link instead of entering its target.
    auto h = open_child_handle(handle_, *n, {directory_access, FILE_OPEN, FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT});
    if (!h) return std::unexpected(h.error());
    if (auto ok = check_plain_directory(h->get()); !ok) return std::unexpected(ok.error());
    return Directory(h->release(), child_path(name));
}

IoResult<void> Directory::create_child_directory(const NativePath& name) {
    if (auto injected = fault::check(fault::Operation::Create)) return std::unexpected(*injected);
    auto n = single_component(name);
    if (!n) return std::unexpected(n.error());
    // FILE_CREATE fails if anything already has the name. The handle closes as h leaves scope,
    // leaving only the new directory.
    auto h = open_child_handle(handle_, *n, {FILE_LIST_DIRECTORY, FILE_CREATE, FILE_DIRECTORY_FILE});
    if (!h) return std::unexpected(h.error());
    return {};
}

IoResult<File> Directory::create_new_file(const NativePath& name) {
    if (auto injected = fault::check(fault::Operation::Create)) return std::unexpected(*injected);
    auto n = single_component(name);
    if (!n) return std::unexpected(n.error());
    // FILE_CREATE fails for any existing object, a link included; with the
    // reparse point opened itself nothing is ever created at a link's target.
    auto h = open_child_handle(handle_, *n,
                               {GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_CREATE,
                                FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, FILE_ATTRIBUTE_NORMAL});
    if (!h) return std::unexpected(h.error());
    return File(h->release());
}

IoResult<void> Directory::remove_child_file(const NativePath& name) {
    // The child is opened without following, so a link is removed as an entry and its target is
    // untouched.
    auto h = open_existing_child(handle_, name, DELETE | FILE_READ_ATTRIBUTES, false);
    if (!h) return std::unexpected(h.error());
    auto meta = win32::metadata_of(h->get());
    if (!meta) return std::unexpected(meta.error());
    if (meta->is_directory) return std::unexpected(win32::os_error(ERROR_DIRECTORY_NOT_SUPPORTED));
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    // The delete disposition marks the file; it leaves the directory once every handle to it is
    // closed, h included as it goes out of scope.
    if (!::SetFileInformationByHandle(h->get(), FileDispositionInfo, &disposition, sizeof disposition)) {
        return std::unexpected(win32::last_error());
    }
    return {};
}

IoResult<void> Directory::rename_child_replace(const NativePath& from, const NativePath& to) {
    if (auto injected = fault::check(fault::Operation::Rename)) return std::unexpected(*injected);
    return rename_child(handle_, from, to, true);
}

IoResult<void> Directory::rename_child_no_replace(const NativePath& from, const NativePath& to) {
    if (auto injected = fault::check(fault::Operation::Rename)) return std::unexpected(*injected);
    return rename_child(handle_, from, to, false);
}

IoResult<void> Directory::set_child_modified_time(const NativePath& name, std::int64_t unix_seconds) {
    if (auto injected = fault::check(fault::Operation::Metadata)) return std::unexpected(*injected);
    // The time is set on the child itself, never through a link to its target.
    auto h = open_existing_child(handle_, name, FILE_WRITE_ATTRIBUTES, false);
    if (!h) return std::unexpected(h.error());
    return win32::set_last_write(h->get(), unix_seconds);
}

IoResult<void> Directory::set_child_readonly(const NativePath& name, bool readonly) {
    if (auto injected = fault::check(fault::Operation::Metadata)) return std::unexpected(*injected);
    auto h = open_existing_child(handle_, name, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, false);
    if (!h) return std::unexpected(h.error());
    auto meta = win32::metadata_of(h->get());
    if (!meta) return std::unexpected(meta.error());
    // A link's read-only attribute is left alone, and ERROR_NOT_SUPPORTED is reported instead.
    if (meta->is_link) return std::unexpected(win32::os_error(ERROR_NOT_SUPPORTED));
    return win32::set_readonly_attribute(h->get(), readonly);
}

}  // namespace orvanta::platform
