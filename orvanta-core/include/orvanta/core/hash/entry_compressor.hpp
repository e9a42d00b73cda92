#pragma once
// Compression of one file entry: its content becomes exactly one zstd frame or
// one .xz stream in the destination, and the same pass yields the entry's
// size and BLAKE3 checksum.

#include <cstdint>
#include <memory>
#include <optional>

#include "orvanta/core/error.hpp"
#include "orvanta/core/format/manifest.hpp"
#include "orvanta/core/hash/blake3.hpp"
#include "orvanta/core/hash/hashed_source.hpp"
#include "orvanta/platform/stream.hpp"

namespace orvanta::core {

// What one compression pass read from the source.
struct CompressedEntry {
    std::uint64_t count = 0;  // the entry's uncompressed_size
    Digest checksum{};        // plain BLAKE3 of exactly those bytes
    bool operator==(const CompressedEntry&) const = default;
};

// Keeps the codec contexts and the fixed buffers alive from one entry to the
// next, because first-touching fresh memory for every small file costs more
// than compressing it. Each entry still starts from a full reset, so its
// bytes are the same as from a brand-new compressor.
class EntryCompressor {
public:
    EntryCompressor();
    ~EntryCompressor();
    EntryCompressor(const EntryCompressor&) = delete;
    EntryCompressor& operator=(const EntryCompressor&) = delete;

    // Reads the source in pieces of at most 8192 bytes until it reports the end
    // and writes the complete compressed stream to the destination, which is
    // neither flushed nor closed. Level: zstd default 3, passed to libzstd as
    // it is; xz default 6, anything outside 0..9 is InvalidCompressionLevel
    // before a byte is read or written. Other failures are Io.
    [[nodiscard]] Result<CompressedEntry> compress(Compression compression, std::optional<std::int32_t> level,
                                                   platform::ByteReader& source, platform::ByteWriter& destination);
    // The same, for a source that hashes and counts its content itself: the
    // result carries its count and digest.
    [[nodiscard]] Result<CompressedEntry> compress(Compression compression, std::optional<std::int32_t> level,
                                                   HashedSource& source, platform::ByteWriter& destination);

private:
    // Resets the codec to fresh state for the level; a bad xz level fails here.
    [[nodiscard]] Result<void> set_up(Compression compression, std::optional<std::int32_t> level);

    struct State;
    std::unique_ptr<State> state_;
};

// One entry with a compressor of its own; for single calls and tests.
[[nodiscard]] Result<CompressedEntry> compress_entry(Compression compression, std::optional<std::int32_t> level,
                                                     platform::ByteReader& source, platform::ByteWriter& destination);

}  // namespace orvanta::core
