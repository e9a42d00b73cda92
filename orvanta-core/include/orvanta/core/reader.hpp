#pragma once
// The archive reader: turns an open archive file into a validated manifest,
// unlocks the archive key for a password, and hands out one entry's stored
// bytes at a time. It reads the archive and never writes anything.
//
// Calling order: open_archive, is_encrypted (and a password if needed),
// unlock_archive, then entry_stored_stream once per file entry.

#include <cstdint>
#include <optional>

#include "orvanta/core/error.hpp"
#include "orvanta/core/format/manifest.hpp"
#include "orvanta/core/secret.hpp"
#include "orvanta/platform/stream.hpp"

namespace orvanta::core {

// Reads the header, the footer and the manifest (never any entry data) and
// checks the archive as a whole, the first failure ending the call: the frame
// checks of the container (Io, InvalidArchive, InvalidMagic,
// UnsupportedVersion, InvalidFooter, InvalidManifestChecksum, Manifest), then
// validate_manifest. The file position afterwards is unspecified.
[[nodiscard]] Result<Manifest> open_archive(platform::SeekableReader& file);

// One pass over the entries in stored order; for each entry the archive path
// rule (UnsafePath), then uniqueness by exact bytes (DuplicateEntryPath), then
// the entry's encryption metadata against the archive's
// (InvalidEncryptionMetadata). The first bad entry decides the error.
[[nodiscard]] Result<void> validate_manifest(const Manifest& manifest);

[[nodiscard]] bool is_encrypted(const Manifest& manifest);

// No key for an archive without encryption (a password is then ignored).
// Otherwise: no password is MissingPassword; the key derivation's errors are
// returned unchanged; a manifest authentication that does not match the
// derived key is InvalidPassword.
[[nodiscard]] Result<std::optional<SecretKey>> unlock_archive(const Manifest& manifest,
                                                              const std::optional<SecretBytes>& password);

// A reader of at most `length` bytes from the current position of another
// reader. An end of the underlying data before that simply ends it early;
// telling a short entry from a whole one is left to the entry's decoder.
class EntryStoredStream final : public platform::ByteReader {
public:
    EntryStoredStream(platform::ByteReader& file, std::uint64_t length) : file_(&file), remaining_(length) {}

    [[nodiscard]] platform::IoResult<std::size_t> read(platform::MutableBytes buf) override;

    // Bytes still allowed before the stream reports its end.
    [[nodiscard]] std::uint64_t remaining() const { return remaining_; }

private:
    platform::ByteReader* file_;
    std::uint64_t remaining_;
};

// Seeks the file to the entry's offset (Io on failure) and returns a reader
// of its compressed_size stored bytes over the same file. All such streams
// share the file's one position, so only one may be in use at a time.
[[nodiscard]] Result<EntryStoredStream> entry_stored_stream(platform::SeekableReader& file,
                                                            const ManifestEntry& entry);

}  // namespace orvanta::core
