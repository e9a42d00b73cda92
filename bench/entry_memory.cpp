// Compresses one large entry and decodes it again, the way the archive writer
// and extraction do (buffered file output, verifying sink), and reports
// throughput and peak RSS. The content is generated on the fly, so a flat
// peak RSS across sizes shows that nothing grows with the entry.
//
//   bench_entry_memory [--method zstd|xz] [--level N] [--size BYTES[K|M|G]]
//                      [--input FILE] [--dir DIR]
//
// The compressed stream goes to a temporary file in DIR (default /tmp),
// which is removed at the end.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bench_streams.hpp"
#include "orvanta/core/buffered_writer.hpp"
#include "orvanta/core/hash/entry_compressor.hpp"
#include "orvanta/core/hash/entry_decoder.hpp"
#include "orvanta/core/hash/verifying_sink.hpp"
#include "orvanta/platform/file.hpp"
#include "orvanta/platform/fs.hpp"
#include "orvanta/platform/system.hpp"
#include "process_usage.hpp"

namespace {

using namespace orvanta;
using core::Compression;
using Clock = std::chrono::steady_clock;

struct Options {
    Compression method = Compression::Zstd;
    std::optional<std::int32_t> level;
    std::uint64_t size = 1ull << 30;
    std::optional<std::string> input;
    std::string dir = "/tmp";
};

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: bench_entry_memory [--method zstd|xz] [--level N] [--size BYTES[K|M|G]] [--input FILE] "
                 "[--dir DIR]\n");
    std::exit(2);
}

std::uint64_t parse_size(const std::string& text) {
    char* end = nullptr;
    std::uint64_t value = std::strtoull(text.c_str(), &end, 10);
    switch (*end) {
        case 'G': value <<= 10; [[fallthrough]];
        case 'M': value <<= 10; [[fallthrough]];
        case 'K': value <<= 10; ++end; break;
        default: break;
    }
    if (*end != '\0' || end == text.c_str()) usage();
    return value;
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) usage();
        const std::string value = argv[++i];
        if (arg == "--method" && (value == "zstd" || value == "xz")) {
            o.method = value == "zstd" ? Compression::Zstd : Compression::Xz;
        } else if (arg == "--level") {
            o.level = std::atoi(value.c_str());
        } else if (arg == "--size") {
            o.size = parse_size(value);
        } else if (arg == "--input") {
            o.input = value;
        } else if (arg == "--dir") {
            o.dir = value;
        } else {
            usage();
        }
    }
    return o;
}

double mib(std::uint64_t kib) { return static_cast<double>(kib) / 1024.0; }

// Wall and CPU time of one phase. Shared machines are often busy, so the CPU
// figure is the steadier one.
class Timer {
public:
    Timer() : wall_(Clock::now()), cpu_(bench::process_usage().cpu_seconds) {}
    [[nodiscard]] double wall() const { return std::chrono::duration<double>(Clock::now() - wall_).count(); }
    [[nodiscard]] double cpu() const { return bench::process_usage().cpu_seconds - cpu_; }

private:
    Clock::time_point wall_;
    double cpu_;
};

// One line per phase; the MB/s figures count uncompressed bytes (1 MB = 10^6 bytes).
void report(const std::string& phase, std::uint64_t bytes, const Timer& timer) {
    const double wall = timer.wall();
    const double cpu = timer.cpu();
    const double mb = static_cast<double>(bytes) / 1e6;
    std::printf("%s: %.2f s wall, %.2f s CPU, %.1f MB/s wall, %.1f MB/s CPU, peak RSS %.1f MiB\n", phase.c_str(),
                wall, cpu, mb / wall, mb / cpu, mib(bench::process_usage().peak_rss_kib));
}

// Passes reads through and notes the peak RSS at every eighth of the way.
class ProgressReader final : public platform::ByteReader {
public:
    ProgressReader(platform::ByteReader& inner, std::uint64_t total) : inner_(inner), total_(total) {}
    platform::IoResult<std::size_t> read(platform::MutableBytes buf) override {
        auto n = inner_.read(buf);
        if (n) {
            done_ += *n;
            while (samples.size() < 8 && total_ > 0 && done_ >= total_ / 8 * (samples.size() + 1)) {
                samples.push_back(bench::process_usage().peak_rss_kib);
            }
        }
        return n;
    }
    std::vector<std::uint64_t> samples;

private:
    platform::ByteReader& inner_;
    std::uint64_t total_;
    std::uint64_t done_ = 0;
};

int fail(const std::string& what, const core::Error& error) {
    std::fprintf(stderr, "%s: %s\n", what.c_str(), error.message().c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);

    std::optional<platform::File> input_file;
    std::optional<bench::GeneratedSource> generated;
    platform::ByteReader* source = nullptr;
    std::uint64_t size = o.size;
    if (o.input) {
        auto f = platform::File::open_read(*o.input);
        if (!f) return fail("cannot open " + *o.input, f.error());
        input_file = std::move(*f);
        auto len = input_file->length();
        if (!len) return fail("cannot size " + *o.input, len.error());
        size = *len;
        source = &*input_file;
    } else {
        (void)bench::GeneratedSource::pool();  // built before the baseline is taken
        generated.emplace(size);
        source = &*generated;
    }

    const char* method = o.method == Compression::Zstd ? "zstd" : "xz";
    std::printf("method %s, level %s, %llu bytes from %s\n", method,
                o.level ? std::to_string(*o.level).c_str() : "default", static_cast<unsigned long long>(size),
                o.input ? o.input->c_str() : "the generator");
    std::printf("baseline peak RSS %.1f MiB%s\n", mib(bench::process_usage().peak_rss_kib),
                o.input ? "" : " (includes the generator's 16 MiB pool)");

    const std::string stream_path =
        o.dir + "/bench_entry_memory-" + std::to_string(platform::current_process_id()) + "." + method;
    auto created = platform::File::create_new(stream_path);
    if (!created) return fail("cannot create " + stream_path, created.error());
    platform::File stream_file = std::move(*created);

    // Compress, as the archive writer does: through a buffer into the file.
    ProgressReader progress(*source, size);
    core::EntryCompressor compressor;
    core::BufferedWriter buffered(stream_file);
    Timer compress_timer;
    auto compressed = compressor.compress(o.method, o.level, progress, buffered);
    if (!compressed) return fail("compression failed", compressed.error());
    if (auto f = buffered.flush(); !f) return fail("flush failed", f.error());
    if (auto c = stream_file.close(); !c) return fail("close failed", c.error());
    report("compress " + std::to_string(compressed->count) + " -> " + std::to_string(buffered.accepted()) + " bytes",
           compressed->count, compress_timer);
    std::printf("  peak RSS at each eighth (MiB):");
    for (auto kib : progress.samples) std::printf(" %.1f", mib(kib));
    std::printf("\n");

    // Decode, as extraction does: decoder into a verifying sink.
    auto stored = platform::File::open_read(stream_path);
    if (!stored) return fail("cannot open " + stream_path, stored.error());
    core::EntryDecoder decoder;
    bench::DiscardWriter discard;
    core::VerifyingSink sink(compressed->count, discard);
    Timer decode_timer;
    if (auto s = decoder.start(o.method, *stored); !s) return fail("decoder set-up failed", s.error());
    if (auto d = core::decode_into(decoder, sink); !d) return fail("decoding failed", d.error());
    const bool verified = sink.written() == compressed->count && sink.digest() == compressed->checksum;
    report("decode " + std::to_string(sink.written()) + " bytes, size and checksum " +
               (verified ? "verified" : "MISMATCH"),
           sink.written(), decode_timer);

    (void)platform::remove_file(stream_path);
    return verified ? 0 : 1;
}
