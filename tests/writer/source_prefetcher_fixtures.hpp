#pragma once
// What the read-ahead tests share: a list of paths handed out in order, and
// reading a file's content the way the compressor does.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "orvanta/core/source_prefetcher.hpp"

namespace orvanta::test {

// Hands out the given paths in order, then nothing.
inline core::SourcePrefetcher::NextPath paths_in_order(std::vector<std::filesystem::path> paths) {
    return [paths = std::move(paths), next = std::size_t{0}]() mutable -> std::optional<std::filesystem::path> {
        if (next == paths.size()) return std::nullopt;
        return paths[next++];
    };
}

// Reads a reader to its end in pieces of 8192 bytes, as the compressor does.
inline std::vector<std::uint8_t> read_to_end(platform::ByteReader& reader) {
    std::vector<std::uint8_t> all;
    std::uint8_t piece[8192];
    for (;;) {
        auto n = reader.read(piece);
        EXPECT_TRUE(n.has_value()) << n.error().message();
        if (!n || *n == 0) return all;
        all.insert(all.end(), piece, piece + *n);
    }
}

inline std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace orvanta::test
