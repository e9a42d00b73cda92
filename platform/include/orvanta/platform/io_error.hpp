#pragma once
// I/O errors as the platform layer reports them: either an operating-system
// error code (shown with the system's text and " (os error N)"), or a kind with
// a text of our own, or a bare kind shown with its standard description.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace orvanta::platform {

enum class IoErrorKind : std::uint8_t {
    NotFound,
    PermissionDenied,
    AlreadyExists,
    NotADirectory,
    IsADirectory,
    DirectoryNotEmpty,
    StorageFull,
    InvalidInput,
    InvalidData,
    UnexpectedEof,
    WriteZero,
    Interrupted,
    Unsupported,
    OutOfMemory,
    Other,
};

// Standard description of a kind, used for an error that carries no text.
[[nodiscard]] const char* describe(IoErrorKind kind);

class IoError {
public:
    // An error reported by the operating system (errno on posix, GetLastError on Windows).
    [[nodiscard]] static IoError from_os(int code);
    // An error created by this program, with its own text.
    [[nodiscard]] static IoError custom(IoErrorKind kind, std::string text);
    // An error that is only a kind.
    [[nodiscard]] static IoError bare(IoErrorKind kind);
    // The authentication failure of an encrypted frame: kind invalid data,
    // printed as "decryption failed", recognisable with is_decryption_failure().
    [[nodiscard]] static IoError decryption_failed();

    [[nodiscard]] IoErrorKind kind() const { return kind_; }
    [[nodiscard]] std::optional<int> os_code() const { return os_code_; }
    [[nodiscard]] bool is_decryption_failure() const { return decryption_failed_; }

    // The text a user reads: system text + " (os error N)", the custom text, or the kind's description.
    [[nodiscard]] std::string message() const;

    bool operator==(const IoError&) const = default;

private:
    IoError(IoErrorKind kind, std::optional<int> code, std::string text, bool decryption_failed)
        : kind_(kind), os_code_(code), text_(std::move(text)), decryption_failed_(decryption_failed) {}

    IoErrorKind kind_;
    std::optional<int> os_code_;
    std::string text_;
    bool decryption_failed_ = false;
};

template <class T>
using IoResult = std::expected<T, IoError>;

// Maps an operating-system error code to its kind (ENOENT -> NotFound, ...).
[[nodiscard]] IoErrorKind kind_of_os_error(int code);
// The operating system's message text for a code, without the " (os error N)" suffix.
[[nodiscard]] std::string os_error_text(int code);

}  // namespace orvanta::platform
