// Our streams against the standard zstd and xz tools, both ways.
#include <gtest/gtest.h>

#include "codec_fixtures.hpp"
#include "orvanta/core/hash/entry_compressor.hpp"
#include "orvanta/core/hash/entry_decoder.hpp"
#include "support/test_support.hpp"

using namespace orvanta::core;
using namespace orvanta::test;

namespace {

// The tools come from the system packages (scripts/install-deps.sh).
fs::path tool(Compression method) { return method == Compression::Zstd ? "/usr/bin/zstd" : "/usr/bin/xz"; }

// Copies the tool's captured output byte for byte, so binary output, zero bytes included, reaches
// the comparisons intact.
Data bytes_of(const std::string& s) { return Data(s.begin(), s.end()); }

// An empty entry, a one-byte entry and 300000 bytes with seed 5, shared by the interop tests.
const Data contents[] = {Data{}, sample_content(1), sample_content(300'000, 5)};

// Each of our default-level streams is written to a file and decoded with the tool's -d -c
// options; its stdout must equal the content, and stderr is shown if it exits non-zero.
TEST(Interop, ToolsDecodeOurStreams) {
    TempDir dir;
    for (auto method : {Compression::Zstd, Compression::Xz}) {
        // A missing tool stops the whole test instead of failing every case.
        ASSERT_TRUE(fs::exists(tool(method))) << tool(method) << " is missing; run scripts/install-deps.sh";
        for (const Data& content : contents) {
            SCOPED_TRACE(std::string(compression_text(method)) + " " + std::to_string(content.size()));
            MemoryReader source(content);
            MemoryWriter stream;
            ASSERT_TRUE(compress_entry(method, std::nullopt, source, stream));
            const fs::path file = dir / "entry.bin";
            write_bytes(file, stream.bytes);
            auto r = run_program(tool(method), {"-d", "-c", file.string()});
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(bytes_of(r.out), content);
        }
    }
}

TEST(Interop, WeDecodeTheToolsStreams) {
    TempDir dir;
    struct Case {
        Compression method;
        std::vector<std::string> args;
    };
    // These options vary the level and the integrity check: zstd at -19 without a checksum, xz at
    // -0 with a sha256 check, and xz with no check. Our decoder must accept every variant.
    const Case cases[] = {
        {Compression::Zstd, {"-c", "-q"}},
        {Compression::Zstd, {"-c", "-q", "-19", "--no-check"}},
        {Compression::Xz, {"-c", "-q"}},
        {Compression::Xz, {"-c", "-q", "-0", "--check=sha256"}},
        {Compression::Xz, {"-c", "-q", "--check=none"}},
    };
    // One file path is rewritten for each content and then compressed by every case.
    const fs::path file = dir / "content.bin";
    for (const Data& content : contents) {
        write_bytes(file, content);
        for (const auto& c : cases) {
            std::string trace = std::string(compression_text(c.method)) + " " + std::to_string(content.size());
            for (const auto& a : c.args) trace += " " + a;
            SCOPED_TRACE(trace);
            std::vector<std::string> args = c.args;
            args.push_back(file.string());
            auto r = run_program(tool(c.method), args);
            ASSERT_EQ(r.exit_code, 0) << r.err;
            MemoryReader stored(bytes_of(r.out));
            auto decoder = open_entry_decoder(c.method, stored);
            ASSERT_TRUE(decoder);
            auto out = read_all(**decoder);
            ASSERT_TRUE(out) << out.error().message();
            EXPECT_EQ(*out, content);
        }
    }
}

// The tool compresses each file separately; their concatenated outputs form two frames, which the
// decoder must read as one continuous output.
TEST(Interop, WeDecodeAConcatenationOfZstdFiles) {
    TempDir dir;
    const Data a = sample_content(70'000, 1);
    const Data b = sample_content(9'000, 2);
    write_bytes(dir / "a", a);
    write_bytes(dir / "b", b);
    Data joined;
    for (const char* name : {"a", "b"}) {
        auto r = run_program(tool(Compression::Zstd), {"-c", "-q", (dir / name).string()});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        joined = concat(joined, bytes_of(r.out));
    }
    MemoryReader stored(joined);
    auto decoder = open_entry_decoder(Compression::Zstd, stored);
    ASSERT_TRUE(decoder);
    EXPECT_EQ(read_all(**decoder), concat(a, b));
}

}  // namespace
