/*
 * Maps POSIX errno values to the portable IoErrorKind and to readable text, and supplies the fault
 * hook's code conversion.
 */
#include <cerrno>
#include <cstring>

#include "orvanta/platform/io_error.hpp"

namespace orvanta::platform {

// Several codes share a kind: EACCES and EPERM are both PermissionDenied, ENOSPC and EDQUOT are
// both StorageFull; any code not listed is Other.
IoErrorKind kind_of_os_error(int code) {
    switch (code) {
        case ENOENT: return IoErrorKind::NotFound;
        case EACCES:
        case EPERM: return IoErrorKind::PermissionDenied;
        case EEXIST: return IoErrorKind::AlreadyExists;
        case ENOTDIR: return IoErrorKind::NotADirectory;
        case EISDIR: return IoErrorKind::IsADirectory;
        case ENOTEMPTY: return IoErrorKind::DirectoryNotEmpty;
        case ENOSPC:
        case EDQUOT: return IoErrorKind::StorageFull;
        case EINVAL: return IoErrorKind::InvalidInput;
        case EINTR: return IoErrorKind::Interrupted;
        case ENOMEM: return IoErrorKind::OutOfMemory;
        case ENOSYS:
        case EOPNOTSUPP: return IoErrorKind::Unsupported;
        default: return IoErrorKind::Other;
    }
}

std::string os_error_text(int code) {
    char buf[256];
    // GNU strerror_r may return a static string instead of filling buf.
    const char* text = strerror_r(code, buf, sizeof buf);
    return text ? std::string(text) : std::string("Unknown error ") + std::to_string(code);
}

}  // namespace orvanta::platform

namespace orvanta::platform::fault {

// Injected faults name errno values, which on POSIX are already the system's codes, so they pass
// unchanged.
int os_code_for(int errno_code) { return errno_code; }

}  // namespace orvanta::platform::fault
