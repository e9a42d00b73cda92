/*
 * Error pairs an ErrorKind with a payload held in a std::variant. The static factories decide
 * which payload type goes with each kind, and the accessors read it back with get_if, so each
 * accessor returns null whenever the stored type is a different one. IoError and CborError convert
 * into Error on their own, which lets the library's I/O and manifest failures flow into Result<T>
 * without per-site wrapping. Result<T> is std::expected<T, Error>, the return type used across the
 * core library.
 */
#pragma once
// The core library's one error type. Each variant has a fixed message (kept in
// one table in error.cpp), an optional payload and at most one cause.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "orvanta/core/cbor_error.hpp"
#include "orvanta/platform/io_error.hpp"

namespace orvanta::core {

using platform::IoError;
using platform::IoErrorKind;
using NativePath = std::filesystem::path;

// Several kinds share one payload type: UnsafePath, DuplicateEntryPath, IntegrityMismatch,
// MissingCompression, MissingChecksum, InvalidEncryptionMetadata, Crypto and InvalidArchive all
// carry a std::string. So only kind() tells them apart, not which accessor returns non-null.
enum class ErrorKind : std::uint8_t {
    Io,
    Manifest,
    InvalidMagic,
    InvalidFooter,
    UnsupportedVersion,
    InvalidManifestChecksum,
    UnsafePath,
    NonUtf8Path,
    MissingFileName,
    OutputPathExists,
    DuplicateEntryPath,
    IntegrityMismatch,
    SizeMismatch,
    MissingCompression,
    MissingChecksum,
    InvalidCompressionLevel,
    MissingPassword,
    InvalidPassword,
    InvalidEncryptionMetadata,
    Crypto,
    InvalidArchive,
};

// Payload of SizeMismatch: the entry path, the declared byte count and the observed one.
struct SizeMismatchInfo {
    std::string path;
    std::uint64_t expected = 0;
    std::uint64_t actual = 0;
    bool operator==(const SizeMismatchInfo&) const = default;
};

struct CompressionLevelInfo {
    std::string compression;
    std::int32_t level = 0;
    bool operator==(const CompressionLevelInfo&) const = default;
};

// There is no default constructor, since every constructor sets a kind. An Error always names a
// definite failure.
class Error {
public:
    // Implicit conversions: any I/O error is Io, any CBOR error is Manifest.
    Error(IoError io) : kind_(ErrorKind::Io), payload_(std::move(io)) {}
    // Both converting constructors are non-explicit, so std::unexpected(cbor_error) converts
    // straight into any Result<T>, becoming kind Manifest.
    Error(CborError cbor) : kind_(ErrorKind::Manifest), payload_(std::move(cbor)) {}

    // Kinds without a payload pass {}, which selects std::monostate, the variant's first
    // alternative; every payload accessor then returns null.
    [[nodiscard]] static Error invalid_magic() { return Error(ErrorKind::InvalidMagic, {}); }
    [[nodiscard]] static Error invalid_footer() { return Error(ErrorKind::InvalidFooter, {}); }
    // std::uint16_t is used by no other kind, so version() can look the value up by type alone.
    [[nodiscard]] static Error unsupported_version(std::uint16_t v) { return Error(ErrorKind::UnsupportedVersion, v); }
    [[nodiscard]] static Error invalid_manifest_checksum() { return Error(ErrorKind::InvalidManifestChecksum, {}); }
    [[nodiscard]] static Error unsafe_path(std::string text) { return Error(ErrorKind::UnsafePath, std::move(text)); }
    [[nodiscard]] static Error non_utf8_path(NativePath p) { return Error(ErrorKind::NonUtf8Path, std::move(p)); }
    [[nodiscard]] static Error missing_file_name(NativePath p) { return Error(ErrorKind::MissingFileName, std::move(p)); }
    [[nodiscard]] static Error output_path_exists(NativePath p) { return Error(ErrorKind::OutputPathExists, std::move(p)); }
    [[nodiscard]] static Error duplicate_entry_path(std::string path) { return Error(ErrorKind::DuplicateEntryPath, std::move(path)); }
    [[nodiscard]] static Error integrity_mismatch(std::string path) { return Error(ErrorKind::IntegrityMismatch, std::move(path)); }
    [[nodiscard]] static Error size_mismatch(std::string path, std::uint64_t expected, std::uint64_t actual) {
        return Error(ErrorKind::SizeMismatch, SizeMismatchInfo{std::move(path), expected, actual});
    }
    [[nodiscard]] static Error missing_compression(std::string path) { return Error(ErrorKind::MissingCompression, std::move(path)); }
    [[nodiscard]] static Error missing_checksum(std::string path) { return Error(ErrorKind::MissingChecksum, std::move(path)); }
    [[nodiscard]] static Error invalid_compression_level(std::string compression, std::int32_t level) {
        return Error(ErrorKind::InvalidCompressionLevel, CompressionLevelInfo{std::move(compression), level});
    }
    [[nodiscard]] static Error missing_password() { return Error(ErrorKind::MissingPassword, {}); }
    [[nodiscard]] static Error invalid_password() { return Error(ErrorKind::InvalidPassword, {}); }
    [[nodiscard]] static Error invalid_encryption_metadata(std::string text) {
        return Error(ErrorKind::InvalidEncryptionMetadata, std::move(text));
    }
    [[nodiscard]] static Error crypto(std::string text) { return Error(ErrorKind::Crypto, std::move(text)); }
    [[nodiscard]] static Error invalid_archive(std::string text) { return Error(ErrorKind::InvalidArchive, std::move(text)); }

    [[nodiscard]] ErrorKind kind() const { return kind_; }
    // The one-line message a user reads.
    [[nodiscard]] std::string message() const;
    // Messages of the cause chain in order: the I/O error or CBOR error, if any.
    [[nodiscard]] std::vector<std::string> cause_messages() const;
    // Variant name and payload, for debugging only.
    [[nodiscard]] std::string diagnostic() const;

    // Payload accessors; each returns null when the variant has no such payload.
    [[nodiscard]] const IoError* io_error() const { return std::get_if<IoError>(&payload_); }
    [[nodiscard]] const CborError* cbor_error() const { return std::get_if<CborError>(&payload_); }
    [[nodiscard]] const std::string* text() const { return std::get_if<std::string>(&payload_); }
    [[nodiscard]] const NativePath* path() const { return std::get_if<NativePath>(&payload_); }
    [[nodiscard]] const SizeMismatchInfo* size_mismatch_info() const { return std::get_if<SizeMismatchInfo>(&payload_); }
    [[nodiscard]] const CompressionLevelInfo* compression_level_info() const {
        return std::get_if<CompressionLevelInfo>(&payload_);
    }
    // Returns 0 for every kind except UnsupportedVersion. This means unsupported_version(0) reads
    // the same here as an error with no version at all.
    [[nodiscard]] std::uint16_t version() const {
        const auto* v = std::get_if<std::uint16_t>(&payload_);
        return v ? *v : 0;
    }

    // The defaulted comparison checks kind and payload. For example, integrity_mismatch("a")
    // differs from missing_checksum("a") even though both hold the string "a".
    bool operator==(const Error&) const = default;

private:
    using Payload = std::variant<std::monostate, IoError, CborError, std::uint16_t, std::string, NativePath,
                                 SizeMismatchInfo, CompressionLevelInfo>;
    // Private, so only the factories and the two converting constructors pair kinds with payloads;
    // a caller cannot build, say, InvalidMagic carrying a path.
    Error(ErrorKind kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}

    ErrorKind kind_;
    Payload payload_;
};

// Result<void> carries nothing on success; only the Error side holds data.
template <class T>
using Result = std::expected<T, Error>;

// The variant's name as declared ("Io", "InvalidFooter", ...).
[[nodiscard]] const char* error_kind_name(ErrorKind kind);

}  // namespace orvanta::core
