// Micro-benchmarks of the entry codecs and BLAKE3. The "reuse" argument
// compares one EntryCompressor / EntryDecoder kept across entries (what the
// writer and extraction do) with a fresh one per entry, which pays for new
// codec contexts and first-touched buffers every time.

#include <benchmark/benchmark.h>

#include "bench_streams.hpp"
#include "orvanta/core/hash/blake3.hpp"
#include "orvanta/core/hash/entry_compressor.hpp"
#include "orvanta/core/hash/entry_decoder.hpp"
#include "orvanta/core/hash/verifying_sink.hpp"

namespace {

using namespace orvanta;
using core::Compression;

// Argument 0 picks the codec: 0 gives zstd and any other value gives xz, matching the "xz" name
// that codec_args registers.
Compression method_of(const benchmark::State& state) { return state.range(0) == 0 ? Compression::Zstd : Compression::Xz; }

// Hashes the same 4 MiB per iteration in pieces of the "piece" size, so the result shows how
// update size affects throughput.
void BM_Blake3(benchmark::State& state) {
    const auto piece = static_cast<std::size_t>(state.range(0));
    const std::vector<std::uint8_t> data = bench::mixed_content(4u << 20);
    core::Blake3Hasher hasher;
    for (auto _ : state) {
        // The hasher is built once outside the loop, so reset() gives each iteration an empty
        // state.
        hasher.reset();
        for (std::size_t off = 0; off < data.size(); off += piece) {
            // The min shortens only a final partial piece; 4 MiB splits into 512 pieces of 8192 or
            // 64 of 65536, so every piece here is full.
            hasher.update({data.data() + off, std::min(piece, data.size() - off)});
        }
        benchmark::DoNotOptimize(hasher.finalize());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Blake3)->ArgName("piece")->Arg(8192)->Arg(65536);

void BM_Compress(benchmark::State& state) {
    const Compression method = method_of(state);
    const auto size = static_cast<std::size_t>(state.range(1));
    const bool reuse = state.range(2) != 0;
    const std::vector<std::uint8_t> content = bench::mixed_content(size);
    core::EntryCompressor compressor;
    bench::VectorWriter out;
    // The capacity set here survives clear(), so later iterations do not reallocate; the extra 64
    // KiB leaves room for output larger than the input.
    out.bytes.reserve(size + 65536);
    for (auto _ : state) {
        bench::SpanReader source(content);
        out.bytes.clear();
        // With reuse, one compressor keeps its codec contexts across iterations; otherwise
        // compress_entry is called fresh for each entry.
        auto r = reuse ? compressor.compress(method, std::nullopt, source, out)
                       : core::compress_entry(method, std::nullopt, source, out);
        if (!r) state.SkipWithError(r.error().message().c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    // Computed from the last iteration's output, for example 1 MiB in and 256 KiB out gives 4.0.
    state.counters["ratio"] = static_cast<double>(size) / static_cast<double>(out.bytes.size());
}

void BM_Decode(benchmark::State& state) {
    const Compression method = method_of(state);
    const auto size = static_cast<std::size_t>(state.range(1));
    const bool reuse = state.range(2) != 0;
    const std::vector<std::uint8_t> content = bench::mixed_content(size);
    bench::VectorWriter stream;
    {
        // Compressed once, outside the timed loop, so only decoding is measured.
        bench::SpanReader source(content);
        if (!core::compress_entry(method, std::nullopt, source, stream)) state.SkipWithError("compression failed");
    }
    core::EntryDecoder kept;
    for (auto _ : state) {
        bench::SpanReader stored(stream.bytes);
        bench::DiscardWriter discard;
        core::VerifyingSink sink(size, discard);
        std::unique_ptr<platform::ByteReader> fresh;
        // Points at the kept decoder by default; the fresh branch repoints it at the decoder that
        // fresh owns for this iteration.
        platform::ByteReader* decoder = &kept;
        if (reuse) {
            if (!kept.start(method, stored)) state.SkipWithError("decoder set-up failed");
        } else {
            auto opened = core::open_entry_decoder(method, stored);
            if (!opened) state.SkipWithError("decoder set-up failed");
            fresh = std::move(*opened);
            decoder = fresh.get();
        }
        // Counts as a failure if decode_into errs or the sink saw any byte count other than the
        // original size.
        if (!core::decode_into(*decoder, sink) || sink.written() != size) state.SkipWithError("decoding failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// method (0 zstd, 1 xz) x entry size x reuse (0 fresh per entry, 1 kept)
void codec_args(benchmark::internal::Benchmark* b, bool xz_too) {
    // Registers method x size x reuse: 2 x 3 x 2 = 12 runs with xz_too, or 6 zstd runs without it.
    b->ArgNames({"xz", "size", "reuse"});
    for (std::int64_t method : {0, 1}) {
        if (method == 1 && !xz_too) continue;
        for (std::int64_t size : {4096, 65536, 1 << 20}) {
            for (std::int64_t reuse : {0, 1}) b->Args({method, size, reuse});
        }
    }
}

BENCHMARK(BM_Compress)->Apply([](auto* b) { codec_args(b, true); })->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Decode)->Apply([](auto* b) { codec_args(b, true); })->Unit(benchmark::kMicrosecond);

}  // namespace
