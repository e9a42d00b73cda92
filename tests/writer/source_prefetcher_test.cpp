// Reading the writer's source files ahead: every file's bytes arrive in order,
// complete, followed by its end, and failures arrive at the file they belong to.
#include "orvanta/core/source_prefetcher.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "orvanta/core/hash/blake3.hpp"
#include "source_prefetcher_fixtures.hpp"
#include "support/test_support.hpp"

namespace {

using orvanta::core::SourcePrefetcher;
using orvanta::test::paths_in_order;
using orvanta::test::read_to_end;
using orvanta::test::TempDir;
namespace fs = std::filesystem;

// Produces deterministic bytes: the seed is scrambled once, then each step of a linear
// congruential update yields bits 16 to 23 of the state. The same size and seed always give the
// same bytes.
std::vector<std::uint8_t> patterned(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return bytes;
}

TEST(SourcePrefetcher, EveryFileArrivesWholeAndInOrder) {
    constexpr std::size_t block = 128 * 1024;
    // Around the reading thread's block size, and more files than it has
    // blocks, so its ring of blocks wraps several times.
    std::vector<std::size_t> sizes = {0, 1, 8191, 8192, block - 1, block, block + 1, 3 * block + 5, 0};
    // Adds 80 small files of 100, 137, … up to 3023 bytes, giving 89 files in all, so the seeds 0
    // to 88 differ and no two files share content.
    for (std::size_t i = 0; i < 80; ++i) sizes.push_back(100 + i * 37);

    TempDir dir;
    std::vector<fs::path> paths;
    std::vector<std::vector<std::uint8_t>> contents;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        paths.push_back(dir / ("f" + std::to_string(i)));
        contents.push_back(patterned(sizes[i], static_cast<std::uint8_t>(i)));
        orvanta::test::write_bytes(paths.back(), contents.back());
    }

    SourcePrefetcher sources(paths_in_order(paths));
    EXPECT_TRUE(sources.reads_ahead());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        auto reader = sources.next_file();
        ASSERT_TRUE(reader.has_value()) << i << ": " << reader.error().message();
        // The hashed view exists only for files read ahead; its count and BLAKE3 digest must match
        // exactly the bytes that were delivered.
        ASSERT_NE(reader->hashed, nullptr) << "a plain file is read ahead";
        EXPECT_EQ(read_to_end(reader->reader()), contents[i]) << "file " << i << " of " << sizes[i] << " bytes";
        EXPECT_EQ(reader->hashed->count(), sizes[i]) << i;
        EXPECT_EQ(reader->hashed->digest(), orvanta::core::blake3(contents[i])) << i;
        // The end stays the end.
        std::uint8_t one[1];
        // A further read after the end must again return 0 rather than bytes of the next file.
        auto again = reader->reader().read(one);
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(*again, 0u) << i;
    }
}

TEST(SourcePrefetcher, FileLeftUnreadIsSkippedWhole) {
    TempDir dir;
    // The file is five blocks plus 3 bytes, and only its first 100 bytes are read, so next_file
    // must discard the rest.
    const auto big = patterned(5 * 128 * 1024 + 3, 1);
    const auto small = patterned(77, 2);
    orvanta::test::write_bytes(dir / "big", big);
    orvanta::test::write_bytes(dir / "small", small);

    SourcePrefetcher sources(paths_in_order({dir / "big", dir / "small"}));
    auto first = sources.next_file();
    ASSERT_TRUE(first.has_value());
    std::uint8_t piece[100];
    ASSERT_TRUE(first->reader().read(piece).has_value());
    EXPECT_TRUE(std::equal(piece, piece + 100, big.begin()));

    auto second = sources.next_file();
    ASSERT_TRUE(second.has_value());
    // The small file must arrive whole, with none of the big file's leftover bytes mixed in.
    EXPECT_EQ(read_to_end(second->reader()), small);
}

TEST(SourcePrefetcher, FailureToOpenArrivesAtItsFileWithTheSameReport) {
    TempDir dir;
    const auto first = patterned(3000, 3);
    orvanta::test::write_bytes(dir / "first", first);
    orvanta::test::write_bytes(dir / "after", patterned(10, 4));
    const fs::path missing = dir / "missing";
    // The expected error comes from opening the missing path directly, so the prefetcher's report
    // is compared with the plain one.
    const auto expected = orvanta::platform::File::open_read(missing);
    ASSERT_FALSE(expected.has_value());

    SourcePrefetcher sources(paths_in_order({dir / "first", missing, dir / "after"}));
    auto reader = sources.next_file();
    ASSERT_TRUE(reader.has_value());
    EXPECT_EQ(read_to_end(reader->reader()), first);

    auto failed = sources.next_file();
    // The failure comes from the second call, after the first file has been read completely.
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().kind(), expected.error().kind());
    EXPECT_EQ(failed.error().message(), expected.error().message());
}

TEST(SourcePrefetcher, StoppingEarlyEndsTheReadingThread) {
    // More content than the blocks hold, so the reading thread is left waiting
    // for a free block; dropping the prefetcher must still end it.
    TempDir dir;
    std::vector<fs::path> paths;
    for (int i = 0; i < 4; ++i) {
        paths.push_back(dir / ("f" + std::to_string(i)));
        // Four files of 2 MiB each, 8 MiB in all.
        orvanta::test::write_bytes(paths.back(), patterned(2 * 1024 * 1024, static_cast<std::uint8_t>(i)));
    }
    {
        // Constructed and dropped without any next_file call; the test ends only if the destructor
        // returns.
        SourcePrefetcher never_asked(paths_in_order(paths));
    }
    // This time one piece is read, then the prefetcher is dropped at scope end while the reading
    // thread still has work left.
    SourcePrefetcher sources(paths_in_order(paths));
    auto reader = sources.next_file();
    ASSERT_TRUE(reader.has_value());
    std::uint8_t piece[8192];
    ASSERT_TRUE(reader->reader().read(piece).has_value());
}

}  // namespace
