/*
 * Lays out and checks the archive's fixed-size header and footer, and locates the manifest between
 * them. header_bytes and footer_bytes pack fields little-endian into arrays, and check_header and
 * parse_footer unpack them. The write_ and read_ functions move those arrays through a byte writer
 * or reader. read_manifest_frame reads the header at offset 0 and the footer at the file's end. It
 * then bounds the manifest range by the file, reads it and compares its BLAKE3 checksum with the
 * footer's. Last, it decodes the manifest and checks its version.
 */
#include "orvanta/core/format/container.hpp"

#include <algorithm>
#include <new>
#include <vector>

namespace orvanta::core {

namespace {

// Both magics are compared over this many bytes: at the start of the header and in the last bytes
// of the footer.
constexpr std::size_t kMagicLength = 8;

template <class Int>
Int load_le(std::span<const std::uint8_t> bytes) {
    Int value = 0;
    // Walks from the highest byte down, shifting earlier results up, so bytes[0] ends lowest. For
    // example, {0x34, 0x12} as uint16 gives 0x1234.
    for (std::size_t i = sizeof(Int); i-- > 0;) value = static_cast<Int>((value << 8) | bytes[i]);
    return value;
}

template <class Int>
void store_le(std::span<std::uint8_t> out, Int value) {
    // Byte i takes bits 8*i upward, the mirror of load_le. out must hold sizeof(Int) bytes.
    for (std::size_t i = 0; i < sizeof(Int); ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::array<std::uint8_t, kHeaderLength> header_bytes() {
    std::array<std::uint8_t, kHeaderLength> bytes{};
    std::ranges::copy(kArchiveMagic, bytes.begin());
    // Header layout: magic in bytes 0 to 7, format version at 8, a zero reserved word at 10, and
    // the header's own length at 12.
    store_le<std::uint16_t>(std::span(bytes).subspan(8), kFormatVersion);
    store_le<std::uint16_t>(std::span(bytes).subspan(10), 0);
    store_le<std::uint32_t>(std::span(bytes).subspan(12), kHeaderLength);
    return bytes;
}

std::array<std::uint8_t, kFooterLength> footer_bytes(const ArchiveFooter& footer) {
    std::array<std::uint8_t, kFooterLength> bytes{};
    // Footer layout: manifest offset at 0, length at 8, the 32-byte checksum at 16 and the footer
    // magic at 48.
    store_le<std::uint64_t>(std::span(bytes).subspan(0), footer.manifest_offset);
    store_le<std::uint64_t>(std::span(bytes).subspan(8), footer.manifest_length);
    std::ranges::copy(footer.manifest_checksum, bytes.begin() + 16);
    std::ranges::copy(kFooterMagic, bytes.begin() + 48);
    return bytes;
}

Result<void> check_header(std::span<const std::uint8_t, kHeaderLength> bytes) {
    // Magic is checked first, so a file that is not an archive reports bad magic rather than an
    // odd version.
    if (!std::ranges::equal(bytes.first<kMagicLength>(), kArchiveMagic)) return std::unexpected(Error::invalid_magic());
    const auto version = load_le<std::uint16_t>(bytes.subspan(8));
    if (version != kFormatVersion) return std::unexpected(Error::unsupported_version(version));
    // Bytes 10 and 11 are reserved and ignored whatever they hold.
    if (load_le<std::uint32_t>(bytes.subspan(12)) != kHeaderLength) {
        return std::unexpected(Error::invalid_archive("unexpected header length"));
    }
    return {};
}

Result<ArchiveFooter> parse_footer(std::span<const std::uint8_t, kFooterLength> bytes) {
    // Only the magic is checked here. The offset and length are bounded later by
    // read_manifest_frame against the real file size.
    if (!std::ranges::equal(bytes.last<kMagicLength>(), kFooterMagic)) return std::unexpected(Error::invalid_footer());
    ArchiveFooter footer;
    footer.manifest_offset = load_le<std::uint64_t>(bytes.subspan(0));
    footer.manifest_length = load_le<std::uint64_t>(bytes.subspan(8));
    std::ranges::copy(bytes.subspan(16, 32), footer.manifest_checksum.begin());
    return footer;
}

Result<void> write_header(platform::ByteWriter& out) {
    if (auto written = platform::write_all(out, header_bytes()); !written) return std::unexpected(written.error());
    return {};
}

Result<void> write_footer(platform::ByteWriter& out, const ArchiveFooter& footer) {
    if (auto written = platform::write_all(out, footer_bytes(footer)); !written) {
        return std::unexpected(written.error());
    }
    return {};
}

Result<void> read_header(platform::ByteReader& in) {
    std::array<std::uint8_t, kHeaderLength> bytes{};
    if (auto read = platform::read_exact(in, bytes); !read) return std::unexpected(read.error());
    return check_header(bytes);
}

Result<ArchiveFooter> read_footer(platform::ByteReader& in) {
    std::array<std::uint8_t, kFooterLength> bytes{};
    if (auto read = platform::read_exact(in, bytes); !read) return std::unexpected(read.error());
    return parse_footer(bytes);
}

Result<Manifest> read_manifest_frame(platform::SeekableReader& archive) {
    auto length = archive.length();
    if (!length) return std::unexpected(length.error());
    if (*length < kMinimumArchiveLength) return std::unexpected(Error::invalid_archive("archive is too small"));

    // The header is checked before the footer is even looked at.
    if (auto at = archive.seek(0); !at) return std::unexpected(at.error());
    if (auto header = read_header(archive); !header) return std::unexpected(header.error());

    // The footer is always taken as the file's last kFooterLength bytes.
    const std::uint64_t footer_start = *length - kFooterLength;
    if (auto at = archive.seek(footer_start); !at) return std::unexpected(at.error());
    auto footer = read_footer(archive);
    if (!footer) return std::unexpected(footer.error());

    // The manifest must lie between the header and the footer. Comparing
    // before adding keeps the check free of overflow, and it bounds the buffer
    // below by the file's own length, whatever the footer claims.
    const std::uint64_t offset = footer->manifest_offset;
    const std::uint64_t manifest_length = footer->manifest_length;
    // Example: with footer_start 1000, offset 900 allows a length of at most 100. Offset 1200
    // fails before the subtraction, so footer_start - offset never wraps.
    if (offset < kHeaderLength || offset > footer_start || manifest_length > footer_start - offset) {
        return std::unexpected(Error::invalid_footer());
    }

    std::vector<std::uint8_t> manifest_bytes;
    try {
        // An in-bounds but very large length that cannot be allocated becomes an OutOfMemory error
        // instead of an escaping exception.
        manifest_bytes.resize(static_cast<std::size_t>(manifest_length));
    } catch (const std::bad_alloc&) {
        return std::unexpected(IoError::bare(IoErrorKind::OutOfMemory));
    }
    if (auto at = archive.seek(offset); !at) return std::unexpected(at.error());
    if (auto read = platform::read_exact(archive, manifest_bytes); !read) return std::unexpected(read.error());

    // The checksum covers exactly the bytes read. It is compared before decoding, so bytes that
    // fail it never reach the decoder.
    if (blake3(manifest_bytes) != footer->manifest_checksum) {
        return std::unexpected(Error::invalid_manifest_checksum());
    }
    // The bytes are not needed once decoded, and are freed on return.
    auto manifest = decode_manifest_releasing(manifest_bytes);
    if (!manifest) return manifest;
    // The manifest's own version is checked apart from the header's; both must be 1.
    if (manifest->version != kFormatVersion) return std::unexpected(Error::unsupported_version(manifest->version));
    return manifest;
}

}  // namespace orvanta::core
