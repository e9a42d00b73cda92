/*
 * Gives each IoErrorKind its standard description and builds IoError values through named
 * constructors. message prefers the OS code, then the custom text, then the kind's description.
 */
#include "orvanta/platform/io_error.hpp"

namespace orvanta::platform {

const char* describe(IoErrorKind kind) {
    switch (kind) {
        case IoErrorKind::NotFound: return "entity not found";
        case IoErrorKind::PermissionDenied: return "permission denied";
        case IoErrorKind::AlreadyExists: return "entity already exists";
        case IoErrorKind::NotADirectory: return "not a directory";
        case IoErrorKind::IsADirectory: return "is a directory";
        case IoErrorKind::DirectoryNotEmpty: return "directory not empty";
        case IoErrorKind::StorageFull: return "no storage space";
        case IoErrorKind::InvalidInput: return "invalid input parameter";
        case IoErrorKind::InvalidData: return "invalid data";
        case IoErrorKind::UnexpectedEof: return "unexpected end of file";
        case IoErrorKind::WriteZero: return "write zero";
        case IoErrorKind::Interrupted: return "operation interrupted";
        case IoErrorKind::Unsupported: return "unsupported";
        case IoErrorKind::OutOfMemory: return "out of memory";
        case IoErrorKind::Other: return "other error";
    }
    // Reached only for a value outside the listed enumerators, such as one produced by a cast.
    return "other error";
}

// The kind is derived from the code by kind_of_os_error. No text is stored, because message builds
// it from the code.
IoError IoError::from_os(int code) { return IoError(kind_of_os_error(code), code, {}, false); }

IoError IoError::custom(IoErrorKind kind, std::string text) { return IoError(kind, std::nullopt, std::move(text), false); }

IoError IoError::bare(IoErrorKind kind) { return IoError(kind, std::nullopt, {}, false); }

// The true flag is what is_decryption_failure reports; the InvalidData kind alone would not set
// this error apart from other invalid data.
IoError IoError::decryption_failed() {
    return IoError(IoErrorKind::InvalidData, std::nullopt, "decryption failed", true);
}

std::string IoError::message() const {
    if (os_code_) return os_error_text(*os_code_) + " (os error " + std::to_string(*os_code_) + ")";
    if (!text_.empty()) return text_;
    return describe(kind_);
}

}  // namespace orvanta::platform
