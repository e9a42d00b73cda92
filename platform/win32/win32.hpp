#pragma once
// Shared pieces of the Windows backend: the system headers, owned handles,
// wide-path conversion with the extended-length form, and file metadata.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#ifndef ERROR_DIRECTORY_NOT_SUPPORTED
#define ERROR_DIRECTORY_NOT_SUPPORTED 336L  // "An operation is not supported on a directory."
#endif

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "orvanta/platform/fs.hpp"
#include "orvanta/platform/io_error.hpp"

namespace orvanta::platform::win32 {

// The error GetLastError reports for the call that just failed.
[[nodiscard]] inline IoError last_error() { return IoError::from_os(static_cast<int>(::GetLastError())); }
[[nodiscard]] inline IoError os_error(DWORD code) { return IoError::from_os(static_cast<int>(code)); }

// A handle closed when its owner goes away.
class OwnedHandle {
public:
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    OwnedHandle(OwnedHandle&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
    OwnedHandle& operator=(OwnedHandle&& o) noexcept {
        if (this != &o) {
            reset();
            h_ = std::exchange(o.h_, nullptr);
        }
        return *this;
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() { reset(); }

    [[nodiscard]] HANDLE get() const { return h_; }
    [[nodiscard]] explicit operator bool() const { return h_ != nullptr; }
    HANDLE release() { return std::exchange(h_, nullptr); }
    void reset() {
        if (h_) ::CloseHandle(std::exchange(h_, nullptr));
    }

private:
    HANDLE h_ = nullptr;
};

// The path as handed to a Win32 call: long paths in the extended-length form
// (\\?\C:\... or \\?\UNC\server\...), made absolute first because that form
// takes no relative parts; shorter paths unchanged.
[[nodiscard]] std::wstring call_path(const NativePath& path);

// UTF-16 to UTF-8, each unpaired surrogate replaced by U+FFFD.
[[nodiscard]] std::string utf8_lossy_from_wide(std::wstring_view wide);
// UTF-8 to UTF-16, each ill-formed part replaced by U+FFFD.
[[nodiscard]] std::wstring wide_from_utf8(std::string_view utf8);

// Opens any object by path (a directory too) for the given access, sharing
// everything; FILE_FLAG_OPEN_REPARSE_POINT is added unless follow is set.
[[nodiscard]] IoResult<OwnedHandle> open_for_attributes(const NativePath& path, DWORD access, bool follow);

// Metadata of an open object. A link is a reparse point whose tag has the
// name-surrogate bit (symbolic links, junctions); other reparse points count
// as ordinary files or directories.
[[nodiscard]] IoResult<Metadata> metadata_of(HANDLE handle);

// Whether attributes and reparse tag describe a link.
[[nodiscard]] constexpr bool is_name_surrogate(DWORD attributes, DWORD reparse_tag) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && (reparse_tag & 0x20000000u) != 0;
}

// Unix seconds as a FILETIME; false when outside what a FILETIME can hold (or
// exactly its zero, which SetFileTime would take as "leave unchanged").
[[nodiscard]] bool filetime_from_unix(std::int64_t unix_seconds, FILETIME& out);

// Sets only the last-write time of an open object.
[[nodiscard]] IoResult<void> set_last_write(HANDLE handle, std::int64_t unix_seconds);
// Sets or clears FILE_ATTRIBUTE_READONLY of an open object, keeping the rest.
[[nodiscard]] IoResult<void> set_readonly_attribute(HANDLE handle, bool readonly);

}  // namespace orvanta::platform::win32
