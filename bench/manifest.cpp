// Micro-benchmarks of the manifest of a large archive: encoding, decoding and
// (for an encrypted archive) computing its authentication value, for 100,000
// file entries with realistic paths, times, sizes and checksums.

#include <benchmark/benchmark.h>

#include "orvanta/core/crypto/manifest_protection.hpp"
#include "orvanta/core/format/manifest.hpp"

namespace {

using namespace orvanta;

// Entry count of every generated manifest. It also scales the items-processed counters and is the
// count that decoding must give back.
constexpr std::size_t kEntries = 100'000;

// Builds the same manifest on every call, so each run measures identical input. The flag adds
// key-derivation settings for the archive and a nonce prefix on each entry.
core::Manifest large_manifest(bool encrypted) {
    core::Manifest m;
    m.version = 1;
    if (encrypted) {
        core::ArchiveEncryption enc;
        enc.kdf.salt.fill(7);
        enc.kdf.memory_kib = 19456;
        enc.kdf.iterations = 2;
        enc.kdf.parallelism = 1;
        m.encryption = enc;
    }
    m.entries.reserve(kEntries);
    // Entries are packed back to back from offset 16. Entry 0 has uncompressed size 1000 and
    // compressed size 1000/3+9 = 342, so entry 1 starts at 358.
    std::uint64_t offset = 16;
    for (std::size_t i = 0; i < kEntries; ++i) {
        core::ManifestEntry e;
        // Groups 40 files per sub-folder and 10 sub-folders per folder. For i = 12345 the path is
        // project/dir-30/sub-8/file-12345.txt.
        e.path = "project/dir-" + std::to_string(i / 400) + "/sub-" + std::to_string(i / 40 % 10) + "/file-" +
                 std::to_string(i) + ".txt";
        e.kind = core::EntryKind::File;
        e.modified_unix_seconds = 1'700'000'000 + static_cast<std::int64_t>(i * 37);
        // The modulo binds tighter than the addition, so sizes run from 1000 to 66535. For i =
        // 10000 the size is 1000 + 130000 % 65536 = 65464.
        e.uncompressed_size = 1000 + i * 13 % 65536;
        e.compressed_size = e.uncompressed_size / 3 + 9;
        e.offset = offset;
        offset += e.compressed_size;
        e.compression = core::Compression::Zstd;
        core::Checksum sum{};
        for (std::size_t b = 0; b < sum.size(); ++b) sum[b] = static_cast<std::uint8_t>(i * 31 + b);
        e.checksum = sum;
        if (encrypted) {
            core::NoncePrefix p{};
            for (std::size_t b = 0; b < p.size(); ++b) p[b] = static_cast<std::uint8_t>(i + b);
            e.encryption = core::EntryEncryption{p};
        }
        m.entries.push_back(std::move(e));
    }
    return m;
}

void BM_EncodeManifest(benchmark::State& state) {
    const core::Manifest m = large_manifest(state.range(0) != 0);
    std::size_t size = 0;
    for (auto _ : state) {
        auto encoded = core::encode_manifest(m);
        if (!encoded) state.SkipWithError("encoding failed");
        size = encoded->size();
        // Keeps the compiler from discarding the encoding as unused.
        benchmark::DoNotOptimize(encoded->data());
    }
    // Reports the encoded size from the last iteration.
    state.counters["bytes"] = static_cast<double>(size);
    // Counting entries rather than iterations makes the report show manifest entries per second.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEntries));
}
BENCHMARK(BM_EncodeManifest)->ArgName("encrypted")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DecodeManifest(benchmark::State& state) {
    // Encodes once outside the timed loop, so only decoding is measured.
    const auto encoded = core::encode_manifest(large_manifest(state.range(0) != 0));
    if (!encoded) {
        state.SkipWithError("encoding failed");
        return;
    }
    for (auto _ : state) {
        auto decoded = core::decode_manifest(*encoded);
        if (!decoded || decoded->entries.size() != kEntries) state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(decoded->entries.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEntries));
}
BENCHMARK(BM_DecodeManifest)->ArgName("encrypted")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_AuthenticateManifest(benchmark::State& state) {
    // Authentication is measured on the encrypted manifest only, with a 32-byte key whose bytes
    // are all set to 3.
    core::Manifest m = large_manifest(true);
    std::array<std::uint8_t, 32> key_bytes{};
    key_bytes.fill(3);
    const core::SecretKey key(key_bytes);
    for (auto _ : state) {
        if (!core::authenticate_manifest(m, key)) state.SkipWithError("authentication failed");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEntries));
}
BENCHMARK(BM_AuthenticateManifest)->Unit(benchmark::kMillisecond);

}  // namespace
