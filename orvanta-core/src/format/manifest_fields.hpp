#pragma once
// The stored field names of every manifest record, in their fixed order. The
// encoder writes them in this order and the decoder also accepts each field's
// zero-based position here in place of its name.

#include <array>
#include <cstddef>
#include <string_view>

namespace orvanta::core::manifest_fields {

struct Field {
    std::string_view name;
    bool required;
};

enum ManifestField : std::size_t { kVersion, kEncryption, kEntries };
inline constexpr std::array<Field, 3> kManifestFields{{{"version", true}, {"encryption", false}, {"entries", true}}};

enum ArchiveEncryptionField : std::size_t { kAlgorithm, kKdf, kManifestAuthentication };
inline constexpr std::array<Field, 3> kArchiveEncryptionFields{
    {{"algorithm", true}, {"kdf", true}, {"manifest-authentication", false}}};

enum Argon2idField : std::size_t { kSalt, kMemoryKib, kIterations, kParallelism };
inline constexpr std::array<Field, 4> kArgon2idFields{
    {{"salt", true}, {"memory_kib", true}, {"iterations", true}, {"parallelism", true}}};

enum EntryField : std::size_t {
    kPath,
    kKind,
    kModifiedUnixSeconds,
    kReadonly,
    kExecutable,
    kUncompressedSize,
    kCompressedSize,
    kOffset,
    kCompression,
    kChecksum,
    kEntryEncryption,
};
inline constexpr std::array<Field, 11> kEntryFields{{
    {"path", true},
    {"kind", true},
    {"modified_unix_seconds", false},
    {"readonly", true},
    {"executable", true},
    {"uncompressed_size", true},
    {"compressed_size", true},
    {"offset", true},
    {"compression", false},
    {"checksum", false},
    {"encryption", false},
}};

enum EntryEncryptionField : std::size_t { kNoncePrefix };
inline constexpr std::array<Field, 1> kEntryEncryptionFields{{{"nonce-prefix", true}}};

// The one key-derivation variant.
inline constexpr std::string_view kArgon2idVariant = "argon2id";

}  // namespace orvanta::core::manifest_fields
