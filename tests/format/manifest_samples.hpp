#pragma once
// Manifest records shared by the format tests.

#include "cbor_builder.hpp"
#include "orvanta/core/format/manifest.hpp"

namespace orvanta::test {

// The directory entry of the worked example: "docs", written at 1700000000.
inline core::ManifestEntry docs_directory() {
    core::ManifestEntry entry;
    entry.path = "docs";
    entry.kind = core::EntryKind::Directory;
    entry.modified_unix_seconds = 1700000000;
    return entry;
}

// Archive encryption with a salt of 0x2A bytes, the default cost and an
// authentication value of 0x05 bytes.
inline core::ArchiveEncryption sample_encryption() {
    core::ArchiveEncryption encryption;
    encryption.kdf.salt.fill(0x2A);
    encryption.kdf.memory_kib = 19456;
    encryption.kdf.iterations = 2;
    encryption.kdf.parallelism = 1;
    encryption.manifest_authentication.emplace();
    encryption.manifest_authentication->fill(0x05);
    return encryption;
}

// The key-derivation fields of sample_encryption(), as builder fields.
inline cbor::Fields sample_kdf_fields() {
    using namespace cbor;
    return {{"salt", filled(16, 0x2A)}, {"memory_kib", u(19456)}, {"iterations", u(2)}, {"parallelism", u(1)}};
}

}  // namespace orvanta::test
