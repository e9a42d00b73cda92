// Micro-benchmarks of the frame sealer and opener: one entry of compressed
// bytes sealed into 64 KiB frames and opened again, fed in the 32 KiB pieces
// the compressor's staging buffer produces and read in the 8 KiB steps of
// the decode copy. "entries" splits the same bytes over that many entries,
// each with its own nonce prefix, on one restarted sealer or opener.

#include <benchmark/benchmark.h>

#include "bench_streams.hpp"
#include "orvanta/core/crypto/frames.hpp"

namespace {

using namespace orvanta;

// Split evenly over the entries: 65536 bytes each for 256 entries and 4096 each for 4096.
constexpr std::size_t kContentSize = 16u << 20;

// A fixed key, so every run seals identical input under the same key.
core::SecretKey bench_key() {
    std::array<std::uint8_t, 32> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return core::SecretKey(bytes);
}

// The entry index goes little-endian into the first eight bytes, giving each entry in a run its
// own prefix.
core::NoncePrefix prefix_for(std::size_t entry) {
    core::NoncePrefix p{};
    for (std::size_t i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(entry >> (8 * i));
    return p;
}

// The path makes the associated data differ per entry. Sealing and opening both call this, so the
// opener checks the same bytes the sealer bound. The size field stays kContentSize whatever an
// entry holds.
std::vector<std::uint8_t> associated_data_for(std::size_t entry) {
    core::ManifestEntry e;
    e.path = "folder/entry-" + std::to_string(entry) + ".bin";
    e.uncompressed_size = kContentSize;
    e.compression = core::Compression::Zstd;
    return core::entry_associated_data(e);
}

// Seals the content as `entries` entries back to back into out.
void seal_all(const std::vector<std::uint8_t>& content, std::size_t entries, platform::ByteWriter& out,
              benchmark::State& state) {
    const core::SecretKey key = bench_key();
    // Integer division drops any remainder, but with the registered powers of two there is none.
    const std::size_t per_entry = content.size() / entries;
    std::optional<core::FrameSealer> sealer;
    for (std::size_t e = 0; e < entries; ++e) {
        // The first entry constructs the sealer and later ones restart it with a new prefix and
        // associated data; that restart is the reuse measured when there are many entries.
        if (sealer) {
            sealer->restart(prefix_for(e), associated_data_for(e));
        } else {
            sealer.emplace(out, key, prefix_for(e), associated_data_for(e));
        }
        // The content goes in as 32 KiB pieces; a 4096-byte entry goes in as one short piece.
        for (std::size_t off = 0; off < per_entry; off += 32768) {
            const std::size_t n = std::min<std::size_t>(32768, per_entry - off);
            if (!platform::write_all(*sealer, {content.data() + e * per_entry + off, n})) {
                state.SkipWithError("sealing failed");
            }
        }
        // Each entry is finished before the next restart.
        if (!sealer->finish()) state.SkipWithError("sealing failed");
    }
}

void BM_Seal(benchmark::State& state) {
    const auto entries = static_cast<std::size_t>(state.range(0));
    const std::vector<std::uint8_t> content = bench::mixed_content(kContentSize);
    for (auto _ : state) {
        bench::DiscardWriter discard;
        seal_all(content, entries, discard, state);
        benchmark::DoNotOptimize(discard.count);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
}
BENCHMARK(BM_Seal)->ArgName("entries")->Arg(1)->Arg(256)->Arg(4096)->Unit(benchmark::kMillisecond);

void BM_Open(benchmark::State& state) {
    const auto entries = static_cast<std::size_t>(state.range(0));
    const std::vector<std::uint8_t> content = bench::mixed_content(kContentSize);
    bench::VectorWriter sealed;
    // Sealed once, before the timed loop, so only opening is measured.
    seal_all(content, entries, sealed, state);
    const std::size_t per_entry = content.size() / entries;
    // All entries have the same plaintext size, so they share one sealed length; that length
    // slices the back-to-back output into entries.
    const std::uint64_t stored_per_entry = core::sealed_size(per_entry);
    const core::SecretKey key = bench_key();
    std::array<std::uint8_t, 8192> chunk;
    for (auto _ : state) {
        std::optional<core::FrameOpener> opener;
        std::uint64_t total = 0;
        for (std::size_t e = 0; e < entries; ++e) {
            // Each entry's reader sees only its own sealed bytes.
            bench::SpanReader stored({sealed.bytes.data() + e * stored_per_entry, stored_per_entry});
            if (opener) {
                opener->restart(stored, prefix_for(e), associated_data_for(e));
            } else {
                opener.emplace(stored, key, prefix_for(e), associated_data_for(e));
            }
            // Reads 8 KiB at a time until read returns 0 at the end of the entry; an error
            // abandons the entry.
            for (;;) {
                auto n = opener->read(chunk);
                if (!n) {
                    state.SkipWithError("opening failed");
                    break;
                }
                if (*n == 0) break;
                total += *n;
            }
        }
        // The total must equal what was sealed, which is 16 MiB for every argument registered
        // here.
        if (total != entries * per_entry) state.SkipWithError("opened the wrong number of bytes");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
}
BENCHMARK(BM_Open)->ArgName("entries")->Arg(1)->Arg(256)->Arg(4096)->Unit(benchmark::kMillisecond);

}  // namespace
