// Reading ahead meets objects that are not plain files: pipes, folders and
// files whose reads fail. Each behaves as if it were opened and read in turn.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "orvanta/core/source_prefetcher.hpp"
#include "source_prefetcher_fixtures.hpp"
#include "support/test_support.hpp"

namespace {

using orvanta::core::SourcePrefetcher;
using orvanta::platform::File;
using orvanta::test::bytes_of;
using orvanta::test::paths_in_order;
using orvanta::test::read_to_end;
using orvanta::test::TempDir;
namespace fs = std::filesystem;

// The first failing read of a path, opened and read the plain way.
orvanta::platform::IoError first_read_failure(const fs::path& path) {
    auto file = File::open_read(path);
    EXPECT_TRUE(file.has_value());
    std::uint8_t piece[8192];
    for (;;) {
        auto n = file->read(piece);
        if (!n) return n.error();
        EXPECT_NE(*n, 0u) << path << " read to its end without failing";
        if (*n == 0) return orvanta::platform::IoError::custom(orvanta::platform::IoErrorKind::Other, "none");
    }
}

TEST(SourcePrefetcherPosix, PipeIsNotOpenedAheadOfItsTurn) {
    TempDir dir;
    orvanta::test::write_file(dir / "a", "before");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    orvanta::test::write_file(dir / "b", "after");
    const std::vector<fs::path> paths = {dir / "a", dir / "pipe", dir / "b"};

    // Nobody ever writes to the pipe here: opening it for reading in the
    // plain way would wait forever, so ending after the first file shows that
    // the reading thread did not.
    {
        SourcePrefetcher sources(paths_in_order(paths));
        auto a = sources.next_file();
        ASSERT_TRUE(a.has_value());
        EXPECT_EQ(read_to_end(a->reader()), bytes_of("before"));
    }

    // In its turn the pipe is opened and read by the consumer itself.
    SourcePrefetcher sources(paths_in_order(paths));
    auto a = sources.next_file();
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(read_to_end(a->reader()), bytes_of("before"));
    std::thread writer([&] { std::ofstream(dir / "pipe") << "through the pipe"; });
    auto pipe = sources.next_file();
    ASSERT_TRUE(pipe.has_value());
    EXPECT_EQ(pipe->hashed, nullptr) << "a pipe is read in its turn, and hashed by the compressor";
    EXPECT_EQ(read_to_end(pipe->reader()), bytes_of("through the pipe"));
    writer.join();
    auto b = sources.next_file();
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(read_to_end(b->reader()), bytes_of("after"));
}

TEST(SourcePrefetcherPosix, ReadFailureArrivesAfterTheBytesBeforeIt) {
    // A folder opens but fails its first read; /proc/self/mem is a regular
    // file whose read at offset 0 fails, so that failure travels through the
    // reading thread's blocks.
    TempDir dir;
    fs::create_directories(dir / "folder");
    orvanta::test::write_file(dir / "a", "fine");
    const std::vector<fs::path> failing = {dir / "folder", "/proc/self/mem"};
    for (const fs::path& path : failing) {
        SCOPED_TRACE(path);
        const auto expected = first_read_failure(path);
        SourcePrefetcher sources(paths_in_order({dir / "a", path, dir / "a"}));
        auto a = sources.next_file();
        ASSERT_TRUE(a.has_value());
        EXPECT_EQ(read_to_end(a->reader()), bytes_of("fine"));
        auto bad = sources.next_file();
        ASSERT_TRUE(bad.has_value());
        std::uint8_t piece[8192];
        auto n = bad->reader().read(piece);
        ASSERT_FALSE(n.has_value());
        EXPECT_EQ(n.error().kind(), expected.kind());
        EXPECT_EQ(n.error().message(), expected.message());
    }
}

}  // namespace
