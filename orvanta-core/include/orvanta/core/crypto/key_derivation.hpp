#pragma once
// From password to archive key (Argon2id with the cost recorded in the
// archive), and from archive key to the per-purpose sub-keys (BLAKE3 derive_key).

#include <cstdint>
#include <span>

#include "orvanta/core/error.hpp"
#include "orvanta/core/format/manifest.hpp"
#include "orvanta/core/secret.hpp"

namespace orvanta::core {

// Cost of new archives: 19 MiB, two passes, one lane.
inline constexpr std::uint32_t kDefaultMemoryKib = 19456;
inline constexpr std::uint32_t kDefaultIterations = 2;
inline constexpr std::uint32_t kDefaultParallelism = 1;

// Upper bounds for a cost read from an archive, so that a hostile archive can
// neither exhaust memory nor keep the program busy for hours.
inline constexpr std::uint32_t kMaxMemoryKib = 1048576;  // 1 GiB
inline constexpr std::uint32_t kMaxIterations = 16;

// A fresh record for a new encrypted archive: random salt, default cost,
// no manifest authentication yet. Never fails.
[[nodiscard]] ArchiveEncryption new_archive_encryption();

// Argon2id (version 0x13, 32-byte tag, no secret, no associated data) of the
// password bytes under the recorded parameters. Bad parameters are
// InvalidEncryptionMetadata; a failure of the computation itself is Crypto.
// All lanes run on the calling thread.
[[nodiscard]] Result<SecretKey> derive_archive_key(std::span<const std::uint8_t> password, const Argon2id& kdf);

// The XChaCha20-Poly1305 key of every entry of the archive.
[[nodiscard]] SecretKey derive_data_key(const SecretKey& archive_key);
// The key of the manifest's keyed BLAKE3 authentication.
[[nodiscard]] SecretKey derive_manifest_key(const SecretKey& archive_key);

}  // namespace orvanta::core
