#include "orvanta/core/crypto/manifest_protection.hpp"

#include <sodium.h>

#include "orvanta/core/crypto/key_derivation.hpp"
#include "orvanta/core/crypto/labels.hpp"
#include "orvanta/core/hash/blake3.hpp"

namespace orvanta::core {

namespace {

Error missing_encryption() { return Error::invalid_encryption_metadata("encrypted manifest metadata is missing"); }

}  // namespace

Result<AuthenticationValue> compute_manifest_authentication(const Manifest& manifest, const SecretKey& archive_key) {
    if (!manifest.encryption) return std::unexpected(missing_encryption());

    // The value cannot cover itself: hash the manifest as it would be stored
    // without it. Re-encoding (rather than hashing stored bytes) makes the
    // value depend on the content only, not on how a writer laid out its maps.
    Manifest unauthenticated = manifest;
    unauthenticated.encryption->manifest_authentication.reset();
    auto encoded = encode_manifest(unauthenticated);
    if (!encoded) return std::unexpected(std::move(encoded.error()));

    const SecretKey manifest_key = derive_manifest_key(archive_key);
    Blake3Hasher hasher = Blake3Hasher::keyed(manifest_key.bytes());
    hasher.update(
        std::span(reinterpret_cast<const std::uint8_t*>(kManifestDomainLabel.data()), kManifestDomainLabel.size()));
    hasher.update(*encoded);
    return hasher.finalize();
}

Result<void> authenticate_manifest(Manifest& manifest, const SecretKey& archive_key) {
    auto value = compute_manifest_authentication(manifest, archive_key);
    if (!value) return std::unexpected(std::move(value.error()));
    manifest.encryption->manifest_authentication = *value;
    return {};
}

Result<void> verify_manifest_authentication(const Manifest& manifest, const SecretKey& archive_key) {
    if (!manifest.encryption) return std::unexpected(missing_encryption());
    const auto& stored = manifest.encryption->manifest_authentication;
    if (!stored) {
        return std::unexpected(
            Error::invalid_encryption_metadata("encrypted archive is missing manifest authentication"));
    }
    auto computed = compute_manifest_authentication(manifest, archive_key);
    if (!computed) return std::unexpected(std::move(computed.error()));
    // Constant time, so that timing reveals nothing about how close a guess came.
    if (sodium_memcmp(computed->data(), stored->data(), computed->size()) != 0) {
        return std::unexpected(Error::invalid_password());
    }
    return {};
}

}  // namespace orvanta::core
