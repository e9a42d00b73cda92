/*
 * Checks the archive frame: a header, a manifest placed anywhere after it, and a footer at the
 * very end that records the manifest's offset, length and checksum. The tests write an empty
 * archive with write_header and write_footer and compare it with a fixed byte image. They then
 * feed whole and altered images to read_manifest_frame through TestReader, which counts the bytes
 * read and can fail its length, a seek or a read on demand. Each frame case gives the expected
 * error and a bound on bytes read, so a check that refuses early is also shown to read little.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <limits>

#include "orvanta/core/format/container.hpp"
#include "orvanta/platform/file.hpp"
#include "orvanta/platform/memory_reader.hpp"
#include "support/test_support.hpp"

namespace {

using namespace orvanta::core;
using orvanta::platform::IoErrorKind;
using orvanta::platform::IoResult;
using orvanta::platform::MemoryReader;
using orvanta::test::from_hex;
using orvanta::test::to_hex;
using Bytes = std::vector<std::uint8_t>;

// An archive without entries, byte for byte.
const Bytes kEmptyArchive = from_hex(
    "4F 52 56 41 4E 54 41 00 01 00 00 00 10 00 00 00"
    "A2 67 76 65 72 73 69 6F 6E 01 67 65 6E 74 72 69"
    "65 73 80 10 00 00 00 00 00 00 00 13 00 00 00 00"
    "00 00 00 C1 31 B4 88 97 2D 73 CA E1 04 29 60 49"
    "36 AA F2 7D 78 D2 CF 9F F7 34 2D 41 0C 0E 78 94"
    "5E 43 DF 4F 52 56 46 4F 4F 54 21");
// Offsets into kEmptyArchive: the manifest follows the 16-byte header and is 19 bytes long, so the
// footer starts at 16 + 19 = 35 and runs to the end, 91 − 35 = 56 bytes.
constexpr std::size_t kManifestAt = 16;
constexpr std::size_t kManifestLength = 19;
constexpr std::size_t kFooterAt = 35;

// Takes at most `chunk` bytes per call and fails the first call as interrupted,
// as a slow pipe or disk might.
class VectorWriter final : public orvanta::platform::ByteWriter {
public:
    // The default chunk of SIZE_MAX lets each call after the first take its whole buffer.
    explicit VectorWriter(std::size_t chunk = SIZE_MAX) : chunk_(chunk) {}
    IoResult<std::size_t> write(orvanta::platform::Bytes data) override {
        // The first call returns Interrupted and stores nothing, whatever its size, so a writer
        // that does not retry on Interrupted fails every test using this class.
        if (!interrupted_) {
            interrupted_ = true;
            return std::unexpected(IoError::bare(IoErrorKind::Interrupted));
        }
        // Short writes: with chunk 1, a 16-byte header needs 16 successful calls after the
        // interrupted one, so the caller must loop until the whole buffer is taken.
        const std::size_t n = std::min(chunk_, data.size());
        bytes.insert(bytes.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
        return n;
    }
    Bytes bytes;

private:
    std::size_t chunk_;
    bool interrupted_ = false;
};

// Counts the bytes read, and fails chosen operations.
class TestReader final : public orvanta::platform::SeekableReader {
public:
    explicit TestReader(Bytes bytes) : inner_(std::move(bytes)) {}
    IoResult<std::size_t> read(orvanta::platform::MutableBytes buf) override {
        // Checked before reading, against the position the read would start at: fail_read_at = 16
        // fails only a read beginning at the manifest, while reads starting elsewhere pass
        // through.
        if (fail_read_at && inner_.position() == *fail_read_at) return std::unexpected(IoError::from_os(EIO));
        auto n = inner_.read(buf);
        // Only successful reads add to bytes_read, which FrameChecks compares with each case's
        // max_read.
        if (n) bytes_read += *n;
        return n;
    }
    IoResult<std::uint64_t> seek(std::uint64_t offset) override {
        // Fails only a seek to exactly this offset; seeks anywhere else reach the inner reader.
        if (fail_seek_to && offset == *fail_seek_to) return std::unexpected(IoError::from_os(ESPIPE));
        return inner_.seek(offset);
    }
    IoResult<std::uint64_t> length() override {
        if (fail_length) return std::unexpected(IoError::from_os(EBADF));
        return inner_.length();
    }
    std::uint64_t bytes_read = 0;
    bool fail_length = false;
    std::optional<std::uint64_t> fail_seek_to;
    std::optional<std::uint64_t> fail_read_at;

private:
    MemoryReader inner_;
};

// Writes value little-endian into the eight bytes starting at `at`, with no bounds check, so at +
// 8 must fit; footer fields sit at 35 (offset) and 43 (length) in kEmptyArchive.
void put_u64(Bytes& bytes, std::size_t at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Header, `before` filler bytes, the manifest, `after` filler bytes, then a
// footer that names the manifest correctly.
Bytes archive_with(const Bytes& manifest, std::size_t before = 0, std::size_t after = 0) {
    // Uses the default chunk, so after the first interrupted call each write takes its whole
    // buffer.
    VectorWriter out;
    EXPECT_TRUE(write_header(out));
    out.bytes.insert(out.bytes.end(), before, 0xEE);
    // The manifest offset is the size so far, header plus `before` filler: in the gaps case, 16 +
    // 5 = 21.
    const ArchiveFooter footer{out.bytes.size(), manifest.size(), blake3(manifest)};
    out.bytes.insert(out.bytes.end(), manifest.begin(), manifest.end());
    out.bytes.insert(out.bytes.end(), after, 0xEE);
    EXPECT_TRUE(write_footer(out, footer));
    return out.bytes;
}

// Takes the bytes by value, so the change applies to a copy and shared images such as
// kEmptyArchive stay intact.
Bytes changed(Bytes bytes, const std::function<void(Bytes&)>& change) {
    change(bytes);
    return bytes;
}

// The 19 manifest bytes of kEmptyArchive, offsets 16 up to 35.
Bytes empty_manifest() { return Bytes(kEmptyArchive.begin() + kManifestAt, kEmptyArchive.begin() + kFooterAt); }

TEST(Container, EmptyArchiveIsWrittenByteForByte) {
    auto manifest = encode_manifest(Manifest{});
    ASSERT_TRUE(manifest);
    // One byte per write call and an interruption first: the writes still complete.
    VectorWriter out(1);
    ASSERT_TRUE(write_header(out));
    // Offset kHeaderLength, because the manifest follows the header directly with no filler.
    const ArchiveFooter footer{kHeaderLength, manifest->size(), blake3(*manifest)};
    out.bytes.insert(out.bytes.end(), manifest->begin(), manifest->end());
    ASSERT_TRUE(write_footer(out, footer));
    EXPECT_EQ(to_hex(out.bytes), to_hex(kEmptyArchive));
    // 91 = 16-byte header + 19-byte manifest + 56-byte footer.
    ASSERT_EQ(kEmptyArchive.size(), 91u);
}

TEST(Container, FooterFieldsAreLittleEndian) {
    // Each field has distinct byte values, so the expected hex shows byte order: the offset's
    // lowest byte 08 must come first.
    ArchiveFooter footer{0x0102030405060708, 0x1112131415161718, {}};
    footer.manifest_checksum.fill(0xAB);
    const auto bytes = footer_bytes(footer);
    EXPECT_EQ(to_hex(Bytes(bytes.begin(), bytes.begin() + 16)), to_hex(from_hex("0807060504030201 1817161514131211")));
    // The last eight bytes are the footer magic; read_footer must then return every field as
    // written.
    EXPECT_EQ(to_hex(Bytes(bytes.end() - 8, bytes.end())), to_hex(from_hex("4F 52 56 46 4F 4F 54 21")));
    MemoryReader reader(Bytes(bytes.begin(), bytes.end()));
    auto read = read_footer(reader);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, footer);
}

TEST(Container, WriteThatTakesNothingFails) {
    class FullWriter final : public orvanta::platform::ByteWriter {
    public:
        // Reports success while taking nothing; write_header must report WriteZero for this.
        IoResult<std::size_t> write(orvanta::platform::Bytes) override { return 0; }
    } full;
    auto written = write_header(full);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), Error(IoError::custom(IoErrorKind::WriteZero, "failed to write whole buffer")));
}

TEST(Container, ShortReadsFail) {
    const Error eof = IoError::custom(IoErrorKind::UnexpectedEof, "failed to fill whole buffer");
    // 15 bytes, one short of the 16-byte header.
    MemoryReader header(Bytes(kEmptyArchive.begin(), kEmptyArchive.begin() + 15));
    EXPECT_EQ(read_header(header).error(), eof);
    // 55 bytes, one short of the 56-byte footer; both short reads must give the same UnexpectedEof
    // error.
    MemoryReader footer(Bytes(kEmptyArchive.end() - 55, kEmptyArchive.end()));
    EXPECT_EQ(read_footer(footer).error(), eof);
}

struct FrameCase {
    const char* name;
    Bytes file;
    std::optional<Error> error;  // none: the file opens
    // Upper bound on bytes read: 0 means the size check alone rejects the file, kHeaderOnly that
    // nothing past the header is read, kHeaderAndFooter that the manifest is never read.
    std::uint64_t max_read = std::numeric_limits<std::uint64_t>::max();
};

TEST(Container, FrameChecks) {
    constexpr std::uint64_t kHeaderOnly = kHeaderLength;
    constexpr std::uint64_t kHeaderAndFooter = kHeaderLength + kFooterLength;
    // Overwrites one 8-byte footer field of the empty archive: field 0 is the manifest offset and
    // 8 its length; the checksum starts at 16.
    auto footer_field = [](std::size_t field, std::uint64_t value) {
        return changed(kEmptyArchive, [=](Bytes& b) { put_u64(b, kFooterAt + field, value); });
    };
    Manifest version_two;
    version_two.version = 2;
    // The empty manifest plus one byte. archive_with checksums all 20 bytes, so only CBOR decoding
    // objects, at offset 20.
    Bytes trailing = empty_manifest();
    trailing.push_back(0);

    // Worked bounds: 71 bytes is one below header plus footer, 72, and is refused before any read.
    // Offset 15 overlaps the header. Length 20 at offset 16 ends at 36, past the footer start at
    // 35. Offset 36 starts past it. Length 2^64 − 1 − 15 plus offset 16 wraps to 0. Header bytes 8
    // and 9 form a little-endian version, so setting byte 9 gives 1 + 256 = 257; reserved bytes 10
    // and 11 are not checked.
    const FrameCase cases[] = {
        {"empty archive", kEmptyArchive, std::nullopt},
        {"71 bytes", Bytes(71, 0), Error::invalid_archive("archive is too small"), 0},
        {"72 bytes with an empty manifest", archive_with({}),
         Error(CborError{"EOF while parsing a value", std::nullopt})},
        {"reserved bytes set", changed(kEmptyArchive, [](Bytes& b) { b[10] = b[11] = 0xFF; }), std::nullopt},
        {"header length 17", changed(kEmptyArchive, [](Bytes& b) { b[12] = 17; }),
         Error::invalid_archive("unexpected header length"), kHeaderOnly},
        {"header version 2 and a broken footer",
         changed(kEmptyArchive, [](Bytes& b) { b[8] = 2; b.back() = 0; }), Error::unsupported_version(2), kHeaderOnly},
        {"header version 256", changed(kEmptyArchive, [](Bytes& b) { b[9] = 1; }), Error::unsupported_version(257),
         kHeaderOnly},
        {"magic ends in another byte", changed(kEmptyArchive, [](Bytes& b) { b[7] = 1; }), Error::invalid_magic(),
         kHeaderOnly},
        {"magic in lower case", changed(kEmptyArchive, [](Bytes& b) { b[0] = 'o'; }), Error::invalid_magic(),
         kHeaderOnly},
        {"footer magic", changed(kEmptyArchive, [](Bytes& b) { b.back() = '?'; }), Error::invalid_footer(),
         kHeaderAndFooter},
        {"manifest offset 15", footer_field(0, 15), Error::invalid_footer(), kHeaderAndFooter},
        {"manifest one byte into the footer", footer_field(8, kManifestLength + 1), Error::invalid_footer(),
         kHeaderAndFooter},
        {"manifest offset past the footer", footer_field(0, kFooterAt + 1), Error::invalid_footer(), kHeaderAndFooter},
        {"offset plus length overflows", footer_field(8, std::numeric_limits<std::uint64_t>::max() - 15),
         Error::invalid_footer(), kHeaderAndFooter},
        {"largest length", footer_field(8, std::numeric_limits<std::uint64_t>::max()), Error::invalid_footer(),
         kHeaderAndFooter},
        {"gaps around the manifest", archive_with(empty_manifest(), 5, 7), std::nullopt},
        {"manifest byte altered", changed(kEmptyArchive, [](Bytes& b) { b[kManifestAt + 9] = 2; }),
         Error::invalid_manifest_checksum()},
        {"checksum altered", changed(kEmptyArchive, [](Bytes& b) { b[kFooterAt + 16] ^= 1; }),
         Error::invalid_manifest_checksum()},
        {"manifest that does not decode", archive_with(trailing), Error(CborError{"trailing data", 20})},
        {"manifest version 2", archive_with(*encode_manifest(version_two)), Error::unsupported_version(2)},
        {"byte appended", changed(kEmptyArchive, [](Bytes& b) { b.push_back(0); }), Error::invalid_footer(),
         kHeaderAndFooter},
    };
    // A broken footer alongside header version 2 still yields the version error, so the header is
    // judged before the footer. An altered manifest byte is caught by the checksum before any
    // decoding.
    for (const auto& c : cases) {
        // A fresh reader per case, so bytes_read starts at zero each time.
        TestReader reader(c.file);
        auto manifest = read_manifest_frame(reader);
        if (c.error) {
            ASSERT_FALSE(manifest) << c.name;
            EXPECT_EQ(manifest.error(), *c.error) << c.name << ": " << manifest.error().message();
        } else {
            ASSERT_TRUE(manifest) << c.name << ": " << manifest.error().message();
            EXPECT_EQ(*manifest, Manifest{}) << c.name;
        }
        EXPECT_LE(reader.bytes_read, c.max_read) << c.name;
    }
}

TEST(Container, FailedLengthSeekOrReadIsIo) {
    struct Case {
        const char* name;
        std::function<void(TestReader&)> arrange;
        int os_code;
    };
    // Each case breaks one point where read_manifest_frame touches the file: its length, the seek
    // to the footer at 35, the header read at 0 and the manifest read at 16. The OS code must come
    // back unchanged inside an IoError.
    const Case cases[] = {
        {"length", [](TestReader& r) { r.fail_length = true; }, EBADF},
        {"seek to the footer", [](TestReader& r) { r.fail_seek_to = kFooterAt; }, ESPIPE},
        {"read of the header", [](TestReader& r) { r.fail_read_at = 0; }, EIO},
        {"read of the manifest", [](TestReader& r) { r.fail_read_at = kManifestAt; }, EIO},
    };
    for (const auto& c : cases) {
        TestReader reader(kEmptyArchive);
        c.arrange(reader);
        auto manifest = read_manifest_frame(reader);
        ASSERT_FALSE(manifest) << c.name;
        EXPECT_EQ(manifest.error(), Error(IoError::from_os(c.os_code))) << c.name;
    }
}

TEST(Container, OpensFromARealFile) {
    orvanta::test::TempDir dir;
    orvanta::test::write_bytes(dir / "empty.orv", kEmptyArchive);
    auto file = orvanta::platform::File::open_read(dir / "empty.orv");
    ASSERT_TRUE(file);
    // The same frame check, run on a file opened from disk rather than on memory.
    auto manifest = read_manifest_frame(*file);
    ASSERT_TRUE(manifest) << manifest.error().message();
    EXPECT_EQ(*manifest, Manifest{});
}

}  // namespace
