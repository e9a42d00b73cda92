#include "orvanta/core/reader.hpp"

#include <algorithm>

#include "orvanta/core/crypto/key_derivation.hpp"
#include "orvanta/core/crypto/manifest_protection.hpp"
#include "orvanta/core/format/container.hpp"
#include "orvanta/core/paths/archive_path.hpp"
#include "orvanta/core/paths/repeated_paths.hpp"

namespace orvanta::core {

namespace {

// An entry's encryption metadata must agree with the archive's: none at all
// without archive encryption, and on every file entry with it. A directory
// entry of an encrypted archive has no data to seal, so either form is fine.
Result<void> check_entry_encryption(const Manifest& manifest, const ManifestEntry& entry) {
    if (!manifest.encryption) {
        if (entry.encryption) {
            return std::unexpected(Error::invalid_encryption_metadata(
                "entry `" + entry.path + "` has encryption metadata but archive encryption is missing"));
        }
        return {};
    }
    if (entry.kind == EntryKind::File && !entry.encryption) {
        return std::unexpected(
            Error::invalid_encryption_metadata("file entry `" + entry.path + "` is missing encryption metadata"));
    }
    return {};
}

}  // namespace

Result<Manifest> open_archive(platform::SeekableReader& file) {
    Result<Manifest> manifest = read_manifest_frame(file);
    if (!manifest) return manifest;
    if (auto valid = validate_manifest(*manifest); !valid) return std::unexpected(valid.error());
    return manifest;
}

Result<void> validate_manifest(const Manifest& manifest) {
    // Found up front but reported only when its entry's turn comes, after the
    // path checks of that entry and of all entries before it.
    const std::optional<std::size_t> repeated = first_repeated_path(manifest.entries);
    for (std::size_t i = 0; i < manifest.entries.size(); ++i) {
        const ManifestEntry& entry = manifest.entries[i];
        if (auto safe = check_archive_path(entry.path); !safe) return safe;
        if (repeated == i) return std::unexpected(Error::duplicate_entry_path(entry.path));
        if (auto consistent = check_entry_encryption(manifest, entry); !consistent) return consistent;
    }
    return {};
}

bool is_encrypted(const Manifest& manifest) { return manifest.encryption.has_value(); }

Result<std::optional<SecretKey>> unlock_archive(const Manifest& manifest, const std::optional<SecretBytes>& password) {
    if (!manifest.encryption) return std::optional<SecretKey>{};
    if (!password) return std::unexpected(Error::missing_password());
    Result<SecretKey> key = derive_archive_key(password->bytes(), manifest.encryption->kdf);
    if (!key) return std::unexpected(key.error());
    // Checked before any entry is touched, so a wrong password is reported
    // before anything is extracted.
    if (auto verified = verify_manifest_authentication(manifest, *key); !verified) {
        return std::unexpected(verified.error());
    }
    return std::optional<SecretKey>(*key);
}

platform::IoResult<std::size_t> EntryStoredStream::read(platform::MutableBytes buf) {
    if (remaining_ == 0 || buf.empty()) return 0;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), remaining_));
    auto n = file_->read(buf.first(want));
    if (!n) return n;
    // The file ended before the entry's range did: end here too, and let the
    // decoder judge what it got.
    remaining_ = (*n == 0) ? 0 : remaining_ - *n;
    return n;
}

Result<EntryStoredStream> entry_stored_stream(platform::SeekableReader& file, const ManifestEntry& entry) {
    if (auto at = file.seek(entry.offset); !at) return std::unexpected(Error(at.error()));
    return EntryStoredStream(file, entry.compressed_size);
}

}  // namespace orvanta::core
