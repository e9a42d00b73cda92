#pragma once
// The .orv container: a 16-byte header, the stored data of the file entries,
// the encoded manifest, and a 56-byte footer that says where the manifest lies
// and what it hashes to. Header and footer integers are little-endian.

#include <array>
#include <cstdint>
#include <span>

#include "orvanta/core/error.hpp"
#include "orvanta/core/format/manifest.hpp"
#include "orvanta/core/hash/blake3.hpp"
#include "orvanta/platform/stream.hpp"

namespace orvanta::core {

inline constexpr std::uint64_t kHeaderLength = 16;
inline constexpr std::uint64_t kFooterLength = 56;
// Header and footer with nothing between them; no real archive is this small.
inline constexpr std::uint64_t kMinimumArchiveLength = kHeaderLength + kFooterLength;
inline constexpr std::uint16_t kFormatVersion = 1;
inline constexpr std::array<std::uint8_t, 8> kArchiveMagic{'O', 'R', 'V', 'A', 'N', 'T', 'A', 0};
inline constexpr std::array<std::uint8_t, 8> kFooterMagic{'O', 'R', 'V', 'F', 'O', 'O', 'T', '!'};

struct ArchiveFooter {
    std::uint64_t manifest_offset = 0;
    std::uint64_t manifest_length = 0;
    Digest manifest_checksum{};  // plain BLAKE3 of the manifest bytes as stored
    bool operator==(const ArchiveFooter&) const = default;
};

// The 16 header bytes: magic, version 1, reserved 0, header length 16.
[[nodiscard]] std::array<std::uint8_t, kHeaderLength> header_bytes();
[[nodiscard]] std::array<std::uint8_t, kFooterLength> footer_bytes(const ArchiveFooter& footer);
// Checks header bytes in order: magic (InvalidMagic), version (UnsupportedVersion),
// reserved bytes ignored, header length (InvalidArchive "unexpected header length").
[[nodiscard]] Result<void> check_header(std::span<const std::uint8_t, kHeaderLength> bytes);
// The footer's fields once its magic matched, else InvalidFooter.
[[nodiscard]] Result<ArchiveFooter> parse_footer(std::span<const std::uint8_t, kFooterLength> bytes);

// Write the header / footer at the current position; failures are Io.
[[nodiscard]] Result<void> write_header(platform::ByteWriter& out);
[[nodiscard]] Result<void> write_footer(platform::ByteWriter& out, const ArchiveFooter& footer);
// Read 16 / 56 bytes at the current position and check them; a short read is Io.
[[nodiscard]] Result<void> read_header(platform::ByteReader& in);
[[nodiscard]] Result<ArchiveFooter> read_footer(platform::ByteReader& in);

// The frame checks of an archive, in this order, the first failure ending them:
// length (Io), at least 72 bytes (InvalidArchive "archive is too small"),
// header at 0, footer at length - 56, the manifest's place between the header
// and the footer (InvalidFooter), the manifest read in full (Io), its BLAKE3
// against the footer (InvalidManifestChecksum), decoding (Manifest), manifest
// version 1 (UnsupportedVersion). Returns the decoded manifest; the position
// of archive afterwards is unspecified.
[[nodiscard]] Result<Manifest> read_manifest_frame(platform::SeekableReader& archive);

}  // namespace orvanta::core
