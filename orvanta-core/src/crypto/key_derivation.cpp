#include "orvanta/core/crypto/key_derivation.hpp"

#include <argon2.h>

#include <optional>
#include <string>
#include <string_view>

#include "orvanta/core/crypto/labels.hpp"
#include "orvanta/core/hash/blake3.hpp"
#include "orvanta/platform/system.hpp"

namespace orvanta::core {

namespace {

// Our messages are lower case; the library capitalises its texts. The one
// failure users can actually meet on the writing side keeps its wording.
std::string argon2_failure_text(int code) {
    if (code == ARGON2_PWD_TOO_LONG) return "password is too long";
    std::string text = argon2_error_message(code);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

// The checks mirror the library's own limits, in a fixed order, so that the
// error a damaged archive gets never depends on the library version. The two
// upper bounds come last so that the library's lower limits win first.
std::optional<Error> check_parameters(const Argon2id& kdf) {
    const std::uint64_t min_memory_for_lanes = std::uint64_t{8} * kdf.parallelism;
    if (kdf.memory_kib < 8 || kdf.memory_kib < min_memory_for_lanes) {
        return Error::invalid_encryption_metadata("memory cost is too small");
    }
    if (kdf.iterations == 0) return Error::invalid_encryption_metadata("time cost is too small");
    if (kdf.parallelism == 0) return Error::invalid_encryption_metadata("not enough threads");
    if (kdf.parallelism > ARGON2_MAX_LANES) return Error::invalid_encryption_metadata("too many threads");
    if (kdf.memory_kib > kMaxMemoryKib) return Error::invalid_encryption_metadata("memory cost is too large");
    if (kdf.iterations > kMaxIterations) return Error::invalid_encryption_metadata("time cost is too large");
    return std::nullopt;
}

SecretKey derive_sub_key(const SecretKey& archive_key, std::string_view context) {
    Blake3Hasher hasher = Blake3Hasher::derive_key(context);
    hasher.update(archive_key.bytes());
    Digest out = hasher.finalize();
    SecretKey key{std::span<const std::uint8_t, 32>(out)};
    secure_wipe(out.data(), out.size());
    return key;
}

}  // namespace

ArchiveEncryption new_archive_encryption() {
    ArchiveEncryption encryption;
    encryption.algorithm = EncryptionAlgorithm::XChaCha20Poly1305;
    platform::fill_random(encryption.kdf.salt);
    encryption.kdf.memory_kib = kDefaultMemoryKib;
    encryption.kdf.iterations = kDefaultIterations;
    encryption.kdf.parallelism = kDefaultParallelism;
    encryption.manifest_authentication.reset();
    return encryption;
}

Result<SecretKey> derive_archive_key(std::span<const std::uint8_t> password, const Argon2id& kdf) {
    if (auto bad = check_parameters(kdf)) return std::unexpected(std::move(*bad));
    // The library's context holds the length in 32 bits; refuse longer input
    // before it could be truncated.
    if (password.size() > ARGON2_MAX_PWD_LENGTH)
        return std::unexpected(Error::crypto(argon2_failure_text(ARGON2_PWD_TOO_LONG)));

    SecretKey key;
    Salt salt = kdf.salt;
    argon2_context context{};
    context.out = key.mutable_bytes().data();
    context.outlen = static_cast<std::uint32_t>(key.mutable_bytes().size());
    // The library does not write to the password unless asked to clear it.
    context.pwd = password.empty() ? nullptr : const_cast<std::uint8_t*>(password.data());
    context.pwdlen = static_cast<std::uint32_t>(password.size());
    context.salt = salt.data();
    context.saltlen = static_cast<std::uint32_t>(salt.size());
    context.t_cost = kdf.iterations;
    context.m_cost = kdf.memory_kib;
    context.lanes = kdf.parallelism;
    context.threads = 1;  // lanes are computed one after another on this thread
    context.version = ARGON2_VERSION_13;
    context.flags = ARGON2_DEFAULT_FLAGS;

    const int rc = argon2_ctx(&context, Argon2_id);
    if (rc != ARGON2_OK) return std::unexpected(Error::crypto(argon2_failure_text(rc)));
    return key;
}

SecretKey derive_data_key(const SecretKey& archive_key) { return derive_sub_key(archive_key, kDataKeyContext); }

SecretKey derive_manifest_key(const SecretKey& archive_key) { return derive_sub_key(archive_key, kManifestKeyContext); }

}  // namespace orvanta::core
