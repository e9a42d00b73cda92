#pragma once
// The manifest: the archive's table of contents, and its one deterministic
// CBOR encoding.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orvanta/core/error.hpp"
#include "orvanta/platform/stream.hpp"

namespace orvanta::core {

enum class EntryKind : std::uint8_t { File, Directory };
enum class Compression : std::uint8_t { Zstd, Xz };
enum class EncryptionAlgorithm : std::uint8_t { XChaCha20Poly1305 };

using Checksum = std::array<std::uint8_t, 32>;
using Salt = std::array<std::uint8_t, 16>;
using NoncePrefix = std::array<std::uint8_t, 16>;
using AuthenticationValue = std::array<std::uint8_t, 32>;

// Stored texts: "file"/"directory", "zstd"/"xz", "x-cha-cha20-poly1305".
[[nodiscard]] const char* entry_kind_text(EntryKind kind);
[[nodiscard]] const char* compression_text(Compression compression);
[[nodiscard]] const char* encryption_algorithm_text(EncryptionAlgorithm algorithm);

struct EntryEncryption {
    NoncePrefix nonce_prefix{};  // stored as "nonce-prefix"
    bool operator==(const EntryEncryption&) const = default;
};

// The one key-derivation variant.
struct Argon2id {
    Salt salt{};
    std::uint32_t memory_kib = 0;
    std::uint32_t iterations = 0;
    std::uint32_t parallelism = 0;
    bool operator==(const Argon2id&) const = default;
};
using KeyDerivation = Argon2id;

struct ArchiveEncryption {
    EncryptionAlgorithm algorithm = EncryptionAlgorithm::XChaCha20Poly1305;
    KeyDerivation kdf;
    std::optional<AuthenticationValue> manifest_authentication;  // stored as "manifest-authentication"
    bool operator==(const ArchiveEncryption&) const = default;
};

struct ManifestEntry {
    std::string path;
    EntryKind kind = EntryKind::File;
    std::optional<std::int64_t> modified_unix_seconds;
    bool readonly = false;
    bool executable = false;
    std::uint64_t uncompressed_size = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t offset = 0;
    std::optional<Compression> compression;
    std::optional<Checksum> checksum;
    std::optional<EntryEncryption> encryption;
    bool operator==(const ManifestEntry&) const = default;
};

struct Manifest {
    std::uint16_t version = 1;
    std::optional<ArchiveEncryption> encryption;
    std::vector<ManifestEntry> entries;
    bool operator==(const Manifest&) const = default;
};

// The exact, deterministic bytes of a manifest (fixed field order, shortest heads).
[[nodiscard]] Result<std::vector<std::uint8_t>> encode_manifest(const Manifest& manifest);

enum class AuthenticationField : std::uint8_t {
    Keep,      // as stored
    LeaveOut,  // as if encryption.manifest_authentication were absent: what the value itself covers
};
// The same bytes as encode_manifest, written to out in pieces of about 64 KiB
// as they are made, so the whole encoding is never held at once. Nothing is
// written when a path is not UTF-8 (Manifest); a failed write is Io.
[[nodiscard]] Result<void> encode_manifest_to(const Manifest& manifest, platform::ByteWriter& out,
                                              AuthenticationField authentication = AuthenticationField::Keep);
// Decodes exactly one manifest item; form only, no semantic checks. Fails with Manifest.
[[nodiscard]] Result<Manifest> decode_manifest(std::span<const std::uint8_t> bytes);
// decode_manifest for bytes that are thrown away right after: the memory of
// the entries already decoded is handed back to the system as decoding goes
// on, so a large manifest's bytes and its records are not both held whole.
// The bytes of the entry list are unspecified afterwards; the result is the
// same as decode_manifest's.
[[nodiscard]] Result<Manifest> decode_manifest_releasing(std::span<std::uint8_t> bytes);

}  // namespace orvanta::core
