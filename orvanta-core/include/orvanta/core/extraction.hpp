#pragma once
// Extraction: unpacks every entry of one archive below a destination folder.
// Nothing unverified ever appears under a file's final name: each file is
// decoded into a temporary file beside it, held to its declared size,
// authenticated frame by frame when encrypted and hashed on the way, and only
// moved onto its name once size and checksum match. The destination is walked
// through open directory handles, so a folder swapped for a link meanwhile is
// never followed.

#include <cstdint>
#include <optional>

#include "orvanta/core/buffered_writer.hpp"
#include "orvanta/core/error.hpp"
#include "orvanta/core/format/manifest.hpp"
#include "orvanta/core/hash/entry_decoder.hpp"
#include "orvanta/core/hash/verifying_sink.hpp"
#include "orvanta/core/paths/directories.hpp"
#include "orvanta/core/secret.hpp"
#include "orvanta/platform/stream.hpp"
#include "orvanta/platform/zone_mark.hpp"

namespace orvanta::core {

struct ExtractOptions {
    // Used only when the archive is encrypted (its UTF-8 bytes).
    std::optional<SecretBytes> password;
    // Replace files that already stand at a final name (never a directory).
    bool overwrite = false;
};

struct ExtractSummary {
    std::uint64_t files = 0;        // file entries extracted
    std::uint64_t directories = 0;  // directory entries processed (folders made on the way are not counted)
    bool operator==(const ExtractSummary&) const = default;
};

// Creates the destination (and the folders above it), requires it to be a
// real directory, opens and unlocks the archive, then extracts the entries in
// manifest order, every file with the archive's zone mark if it has one;
// directory entries get their time and read-only flag last, deepest first.
// The first failure ends the extraction; what was already moved into place
// stays, and no temporary file is left behind.
[[nodiscard]] Result<ExtractSummary> extract_archive(const NativePath& archive_path, const NativePath& destination,
                                                     ExtractOptions options);

// Sets the child's last-write time when the entry records one, then its
// read-only flag to the entry's (set or cleared, always). A time that is
// exactly the FILETIME epoch is Io "cannot set file timestamp to 0"; one that
// no FILETIME can hold is left unset.
[[nodiscard]] Result<void> apply_entry_metadata(Directory& parent, const NativePath& name, const ManifestEntry& entry);

// Extracts file entries one after another with the same decoder, hasher and
// write buffer, so no entry pays for fresh codec memory.
class EntryExtractor {
public:
    EntryExtractor();
    EntryExtractor(const EntryExtractor&) = delete;
    EntryExtractor& operator=(const EntryExtractor&) = delete;

    // The whole life of one file entry at target: refuses an object already
    // there (OutputPathExists unless overwrite replaces a file), decodes into
    // a fresh temporary file in target.parent, verifies, moves it onto
    // target.name and applies the entry's metadata. Every failure before the
    // move deletes the temporary file. With a zone mark to carry, the verified
    // temporary file gets it before the move; a failure to write it is ignored.
    [[nodiscard]] Result<void> extract(platform::SeekableReader& archive, const ManifestEntry& entry,
                                       FileTarget& target, bool overwrite, const std::optional<SecretKey>& key);
    // extract() for a target that query_extraction_target has just looked at:
    // existing is what it found, an object that is no link, or nothing. A
    // query following links could only find the same, so it is not repeated.
    [[nodiscard]] Result<void> extract_at(platform::SeekableReader& archive, const ManifestEntry& entry,
                                          FileTarget& target, bool overwrite, const std::optional<SecretKey>& key,
                                          const std::optional<platform::Metadata>& existing);

    // Decodes the entry's stored bytes into out (buffered; flushed on
    // success) and verifies them: MissingCompression, MissingChecksum,
    // MissingPassword, then SizeMismatch for an overlong stream (actual =
    // declared + 1; out never receives more than the declared size),
    // InvalidPassword for a frame that fails authentication, Io for any
    // other read, decode or write failure, SizeMismatch for a short stream and
    // IntegrityMismatch for a checksum that differs.
    [[nodiscard]] Result<void> decode_verified(platform::SeekableReader& archive, const ManifestEntry& entry,
                                               const std::optional<SecretKey>& key, platform::ByteWriter& out);

    // The zone mark every file extracted from now on gets (none: no mark).
    void carry_zone_mark(std::optional<platform::ZoneMark> mark) { zone_mark_ = std::move(mark); }

private:
    // Target of the sink and the buffer between entries; takes nothing.
    struct NoTarget final : platform::ByteWriter {
        [[nodiscard]] platform::IoResult<std::size_t> write(platform::Bytes) override { return 0; }
    };
    NoTarget idle_;
    EntryDecoder decoder_;
    BufferedWriter buffer_;
    VerifyingSink sink_;
    std::uint32_t process_id_;  // for the temporary names; one system call per extractor, not per file
    std::optional<platform::ZoneMark> zone_mark_;
};

// One file entry with an extractor of its own; extract_archive reuses one.
[[nodiscard]] Result<void> extract_file_entry(platform::SeekableReader& archive, const ManifestEntry& entry,
                                              FileTarget& target, bool overwrite,
                                              const std::optional<SecretKey>& key);

}  // namespace orvanta::core
