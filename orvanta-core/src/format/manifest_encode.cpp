// The one encoding of a manifest: definite-length maps with text keys in the
// fixed field order, shortest heads, fixed-length byte fields as arrays of
// small unsigned integers. Manifest protection hashes these bytes, so they
// must never depend on anything but the record.

#include <span>

#include "manifest_fields.hpp"
#include "orvanta/core/format/cbor.hpp"
#include "orvanta/core/format/manifest.hpp"
#include "orvanta/platform/text.hpp"

namespace orvanta::core {

namespace {

using cbor::Writer;
namespace mf = manifest_fields;

template <std::size_t N>
void key(Writer& w, const std::array<mf::Field, N>& fields, std::size_t index) {
    w.text(fields[index].name);
}

void write_byte_array(Writer& w, std::span<const std::uint8_t> bytes) {
    w.array_head(bytes.size());
    for (const std::uint8_t b : bytes) w.unsigned_integer(b);
}

void write_kdf(Writer& w, const Argon2id& kdf) {
    w.map_head(1);
    w.text(mf::kArgon2idVariant);
    w.map_head(mf::kArgon2idFields.size());
    key(w, mf::kArgon2idFields, mf::kSalt);
    write_byte_array(w, kdf.salt);
    key(w, mf::kArgon2idFields, mf::kMemoryKib);
    w.unsigned_integer(kdf.memory_kib);
    key(w, mf::kArgon2idFields, mf::kIterations);
    w.unsigned_integer(kdf.iterations);
    key(w, mf::kArgon2idFields, mf::kParallelism);
    w.unsigned_integer(kdf.parallelism);
}

void write_archive_encryption(Writer& w, const ArchiveEncryption& encryption) {
    const auto& fields = mf::kArchiveEncryptionFields;
    w.map_head(encryption.manifest_authentication ? 3 : 2);
    key(w, fields, mf::kAlgorithm);
    w.text(encryption_algorithm_text(encryption.algorithm));
    key(w, fields, mf::kKdf);
    write_kdf(w, encryption.kdf);
    if (encryption.manifest_authentication) {
        key(w, fields, mf::kManifestAuthentication);
        write_byte_array(w, *encryption.manifest_authentication);
    }
}

void write_entry(Writer& w, const ManifestEntry& entry) {
    const auto& fields = mf::kEntryFields;
    // Absent time, compression and checksum are written as null; absent
    // encryption is left out, so unencrypted entries have ten keys.
    w.map_head(entry.encryption ? 11 : 10);
    key(w, fields, mf::kPath);
    w.text(entry.path);
    key(w, fields, mf::kKind);
    w.text(entry_kind_text(entry.kind));
    key(w, fields, mf::kModifiedUnixSeconds);
    if (entry.modified_unix_seconds) {
        w.integer(*entry.modified_unix_seconds);
    } else {
        w.null();
    }
    key(w, fields, mf::kReadonly);
    w.boolean(entry.readonly);
    key(w, fields, mf::kExecutable);
    w.boolean(entry.executable);
    key(w, fields, mf::kUncompressedSize);
    w.unsigned_integer(entry.uncompressed_size);
    key(w, fields, mf::kCompressedSize);
    w.unsigned_integer(entry.compressed_size);
    key(w, fields, mf::kOffset);
    w.unsigned_integer(entry.offset);
    key(w, fields, mf::kCompression);
    if (entry.compression) {
        w.text(compression_text(*entry.compression));
    } else {
        w.null();
    }
    key(w, fields, mf::kChecksum);
    if (entry.checksum) {
        write_byte_array(w, *entry.checksum);
    } else {
        w.null();
    }
    if (entry.encryption) {
        key(w, fields, mf::kEntryEncryption);
        w.map_head(mf::kEntryEncryptionFields.size());
        key(w, mf::kEntryEncryptionFields, mf::kNoncePrefix);
        write_byte_array(w, entry.encryption->nonce_prefix);
    }
}

}  // namespace

const char* entry_kind_text(EntryKind kind) { return kind == EntryKind::Directory ? "directory" : "file"; }

const char* compression_text(Compression compression) { return compression == Compression::Xz ? "xz" : "zstd"; }

const char* encryption_algorithm_text(EncryptionAlgorithm) { return "x-cha-cha20-poly1305"; }

namespace {

// A path that is not UTF-8 would make a manifest that no reader accepts;
// refuse it before anything is encoded instead of writing an archive that
// cannot be opened.
Result<void> check_paths(const Manifest& manifest) {
    for (const auto& entry : manifest.entries) {
        if (platform::check_utf8(entry.path)) return std::unexpected(Error(CborError{"invalid UTF-8", std::nullopt}));
    }
    return {};
}

// Everything up to the first entry. A manifest without its authentication
// value is written as if the field were absent, without copying the record.
void write_manifest_head(Writer& w, const Manifest& manifest, AuthenticationField authentication) {
    const auto& fields = mf::kManifestFields;
    w.map_head(manifest.encryption ? 3 : 2);
    key(w, fields, mf::kVersion);
    w.unsigned_integer(manifest.version);
    if (manifest.encryption) {
        key(w, fields, mf::kEncryption);
        if (authentication == AuthenticationField::LeaveOut && manifest.encryption->manifest_authentication) {
            ArchiveEncryption without = *manifest.encryption;
            without.manifest_authentication.reset();
            write_archive_encryption(w, without);
        } else {
            write_archive_encryption(w, *manifest.encryption);
        }
    }
    key(w, fields, mf::kEntries);
    w.array_head(manifest.entries.size());
}

// How much encoding is gathered before it is handed on.
constexpr std::size_t kPieceSize = 64 * 1024;

Result<void> hand_on(Writer& w, platform::ByteWriter& out) {
    if (auto written = platform::write_all(out, w.bytes()); !written) return std::unexpected(Error(written.error()));
    w.clear();
    return {};
}

}  // namespace

Result<std::vector<std::uint8_t>> encode_manifest(const Manifest& manifest) {
    if (auto checked = check_paths(manifest); !checked) return std::unexpected(checked.error());
    Writer w;
    write_manifest_head(w, manifest, AuthenticationField::Keep);
    for (const auto& entry : manifest.entries) write_entry(w, entry);
    return w.take();
}

Result<void> encode_manifest_to(const Manifest& manifest, platform::ByteWriter& out,
                                AuthenticationField authentication) {
    if (auto checked = check_paths(manifest); !checked) return checked;
    Writer w;
    write_manifest_head(w, manifest, authentication);
    for (const auto& entry : manifest.entries) {
        write_entry(w, entry);
        if (w.bytes().size() >= kPieceSize) {
            if (auto handed = hand_on(w, out); !handed) return handed;
        }
    }
    return hand_on(w, out);
}

}  // namespace orvanta::core
