#include "orvanta/core/crypto/manifest_protection.hpp"

#include <sodium.h>

#include "orvanta/core/crypto/key_derivation.hpp"
#include "orvanta/core/crypto/labels.hpp"
#include "orvanta/core/hash/blake3.hpp"

namespace orvanta::core {

namespace {

// Takes every byte into the hash.
struct HashingWriter final : platform::ByteWriter {
    explicit HashingWriter(Blake3Hasher h) : hasher(std::move(h)) {}
    [[nodiscard]] platform::IoResult<std::size_t> write(platform::Bytes data) override {
        hasher.update(data);
        return data.size();
    }
    Blake3Hasher hasher;
};

Error missing_encryption() { return Error::invalid_encryption_metadata("encrypted manifest metadata is missing"); }

}  // namespace

Result<AuthenticationValue> compute_manifest_authentication(const Manifest& manifest, const SecretKey& archive_key) {
    if (!manifest.encryption) return std::unexpected(missing_encryption());

    const SecretKey manifest_key = derive_manifest_key(archive_key);
    HashingWriter hashed(Blake3Hasher::keyed(manifest_key.bytes()));
    hashed.hasher.update(
        std::span(reinterpret_cast<const std::uint8_t*>(kManifestDomainLabel.data()), kManifestDomainLabel.size()));
    // The value cannot cover itself: hash the manifest as it would be stored
    // without it. Re-encoding (rather than hashing stored bytes) makes the
    // value depend on the content only, not on how a writer laid out its maps.
    // The encoding goes straight into the hash, so a large manifest is never
    // copied or held encoded.
    if (auto encoded = encode_manifest_to(manifest, hashed, AuthenticationField::LeaveOut); !encoded) {
        return std::unexpected(std::move(encoded.error()));
    }
    return hashed.hasher.finalize();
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
