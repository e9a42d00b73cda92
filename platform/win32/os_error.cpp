/*
 * Translates between Windows error codes and the portable error vocabulary. kind_of_os_error sorts
 * a system error code into an IoErrorKind, os_error_text renders the system's own message for a
 * code as UTF-8, and fault::os_code_for goes the other way, from an errno value to a Windows code.
 * The three are plain functions with no shared state. A code from os_code_for can be fed back to
 * kind_of_os_error, so ENOSPC becomes ERROR_DISK_FULL and then StorageFull.
 */
#include "win32.hpp"

#include <cerrno>

namespace orvanta::platform {

IoErrorKind kind_of_os_error(int code) {
    switch (static_cast<DWORD>(code)) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME: return IoErrorKind::NotFound;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
        case ERROR_PRIVILEGE_NOT_HELD: return IoErrorKind::PermissionDenied;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return IoErrorKind::AlreadyExists;
        case ERROR_DIRECTORY: return IoErrorKind::NotADirectory;
        case ERROR_DIRECTORY_NOT_SUPPORTED: return IoErrorKind::IsADirectory;
        case ERROR_DIR_NOT_EMPTY: return IoErrorKind::DirectoryNotEmpty;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case 1295 /* ERROR_DISK_QUOTA_EXCEEDED */: return IoErrorKind::StorageFull;
        case ERROR_INVALID_PARAMETER:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE: return IoErrorKind::InvalidInput;
        case ERROR_OPERATION_ABORTED: return IoErrorKind::Interrupted;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return IoErrorKind::OutOfMemory;
        case ERROR_CALL_NOT_IMPLEMENTED:
        case ERROR_NOT_SUPPORTED: return IoErrorKind::Unsupported;
        // Any code not listed lands here, ERROR_IO_DEVICE and ERROR_GEN_FAILURE among them.
        default: return IoErrorKind::Other;
    }
}

std::string os_error_text(int code) {
    wchar_t* buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
    // through the buffer argument, hence the cast of &buffer, and that memory must go back with
    // LocalFree. Inserts are ignored because no arguments are passed for any %1-style placeholders
    // in the message.
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (n == 0 || !buffer) {
        const DWORD why = ::GetLastError();
        // The fallback text still names both the original code and the reason the lookup failed.
        return "OS Error " + std::to_string(code) + " (FormatMessageW() returned error " + std::to_string(why) + ")";
    }
    std::wstring text(buffer, n);
    ::LocalFree(buffer);
    // System messages end with a line break (and sometimes a space).
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    return win32::utf8_lossy_from_wide(text);
}

}  // namespace orvanta::platform

namespace orvanta::platform::fault {

int os_code_for(int errno_code) {
    switch (errno_code) {
        case ENOSPC: return ERROR_DISK_FULL;
        case EIO: return ERROR_IO_DEVICE;
        case EACCES:
        case EPERM: return ERROR_ACCESS_DENIED;
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case EEXIST: return ERROR_FILE_EXISTS;
        case ENOTDIR: return ERROR_DIRECTORY;
        case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        // Every errno not listed maps to ERROR_GEN_FAILURE, which kind_of_os_error reports as
        // Other.
        default: return ERROR_GEN_FAILURE;
    }
}

}  // namespace orvanta::platform::fault
