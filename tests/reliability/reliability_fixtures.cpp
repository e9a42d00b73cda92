/*
 * Builds the fixed source trees the reliability tests compress and extract, lays them out on disk,
 * and checks what a run left behind. Each tree is built once, on its first call, and kept for the
 * rest of the process. opens_as_archive and archive_manifest judge an archive by opening it with
 * the reader. temporary_files, expect_final_files_verified and expect_complete compare a
 * destination with a tree, using the temporary-name pattern to skip or flag leftovers. snapshot
 * records a directory, so that a snapshot taken before a run can be compared with one taken after
 * it.
 */
#include "reliability_fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

#include "orvanta/core/reader.hpp"
#include "orvanta/platform/file.hpp"

namespace orvanta::test {

// An xorshift generator in which each byte is the low 8 bits of the state after the 13, 17, 5
// shifts. The +1 makes seed 0 start from state 1 instead of 0, a state xorshift never leaves and
// which would give only zero bytes.
std::string noise(std::size_t size, std::uint32_t seed) {
    std::string out(size, '\0');
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto& c : out) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = static_cast<char>(state);
    }
    return out;
}

const SourceTree& small_tree() {
    static const SourceTree tree = {
        {
            {"docs/a.txt", "alpha\n"},
            {"docs/big.bin", noise(300000, 1)},
            {"docs/empty.txt", ""},
            {"docs/sub/b.txt", "beta\n"},
        },
        {"docs/sub/deeper"},
    };
    return tree;
}

// Three blobs of 1536 << 10 = 1,572,864 bytes each come to 4.5 MiB. The text stops growing once it
// reaches at least 1 << 20 bytes. Small file i carries i * 97 noise bytes, so f0 holds only its
// "small file 0" line.
const SourceTree& large_tree() {
    static const SourceTree tree = [] {
        SourceTree t;
        // Noise keeps the codec busy for every byte; text makes long matches.
        for (int i = 0; i < 3; ++i) t.files["data/blob" + std::to_string(i) + ".bin"] = noise(1536 << 10, 10 + i);
        std::string text;
        while (text.size() < (1u << 20)) text += "a line of text that repeats with a number " + std::to_string(text.size()) + "\n";
        t.files["data/text.txt"] = text;
        for (int i = 0; i < 40; ++i) {
            t.files["data/small/f" + std::to_string(i) + ".txt"] = "small file " + std::to_string(i) + "\n" + noise(i * 97, i);
        }
        t.empty_folders.push_back("data/empty");
        return t;
    }();
    return tree;
}

// Parents are created before each file is written. Empty folders are made separately because the
// files map cannot express them.
void materialize(const fs::path& root, const SourceTree& tree) {
    for (const auto& [rel, content] : tree.files) {
        fs::create_directories((root / rel).parent_path());
        write_file(root / rel, content);
    }
    for (const auto& rel : tree.empty_folders) fs::create_directories(root / rel);
}

// Returns nothing when the file cannot be opened for reading or when open_archive rejects it.
std::optional<core::Manifest> archive_manifest(const fs::path& path) {
    auto file = platform::File::open_read(path);
    if (!file) return std::nullopt;
    auto manifest = core::open_archive(*file);
    if (!manifest) return std::nullopt;
    return std::move(*manifest);
}

bool opens_as_archive(const fs::path& path) { return archive_manifest(path).has_value(); }

// regex_match must cover the whole name: a leading dot, anything, ".orvanta-", digits, "-",
// digits, ".tmp". For example, ".a.txt.orvanta-12-3.tmp" matches, while "a.txt.orvanta-12-3.tmp"
// does not.
bool is_temporary_name(const std::string& name) {
    static const std::regex pattern(R"(\..*\.orvanta-[0-9]+-[0-9]+\.tmp)");
    return std::regex_match(name, pattern);
}

// Paths are relative to root with "/" separators. The directory iterator throws if root does not
// exist.
std::vector<std::string> temporary_files(const fs::path& root) {
    std::vector<std::string> found;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (is_temporary_name(it->path().filename().string())) {
            found.push_back(it->path().lexically_relative(root).generic_string());
        }
    }
    return found;
}

void expect_final_files_verified(const fs::path& dest, const SourceTree& tree, const std::string& context,
                                 const std::vector<std::string>& besides) {
    // Links are reported wherever they appear. Folders, temporary files and the names in besides
    // are passed over, and any other file that is absent from tree is a failure.
    for (auto it = fs::recursive_directory_iterator(dest); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = it->path().lexically_relative(dest).generic_string();
        EXPECT_FALSE(it->is_symlink()) << context << ": link " << rel;
        if (!it->is_regular_file() || is_temporary_name(it->path().filename().string())) continue;
        if (std::ranges::find(besides, rel) != besides.end()) continue;
        const auto expected = tree.files.find(rel);
        if (expected == tree.files.end()) {
            ADD_FAILURE() << context << ": unexpected file " << rel;
            continue;
        }
        // Compared by size first, so a mismatch does not print megabytes.
        const std::string content = read_file(it->path());
        EXPECT_TRUE(content == expected->second)
            << context << ": " << rel << " holds " << content.size() << " bytes that differ from the source's "
            << expected->second.size();
    }
}

// ASSERT_TRUE returns from this function only, so the first missing file ends the remaining
// checks, the temporary-file check included.
void expect_complete(const fs::path& dest, const SourceTree& tree, const std::string& context) {
    for (const auto& [rel, content] : tree.files) {
        ASSERT_TRUE(fs::is_regular_file(dest / rel)) << context << ": missing " << rel;
        EXPECT_TRUE(read_file(dest / rel) == content) << context << ": " << rel << " differs";
    }
    for (const auto& rel : tree.empty_folders) EXPECT_TRUE(fs::is_directory(dest / rel)) << context << ": " << rel;
    EXPECT_EQ(temporary_files(dest), std::vector<std::string>{}) << context;
}

// Each entry is recorded as "link:<target>", "dir" or "file:<content>". Links are recorded rather
// than entered. skip is matched by exact path equality, so it must be spelled as root joined with
// its names, and disable_recursion_pending keeps the iterator out of it.
std::map<std::string, std::string> snapshot(const fs::path& root, const fs::path& skip) {
    std::map<std::string, std::string> seen;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (!skip.empty() && it->path() == skip) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string rel = it->path().lexically_relative(root).generic_string();
        if (it->is_symlink()) seen[rel] = "link:" + fs::read_symlink(it->path()).string();
        else if (it->is_directory()) seen[rel] = "dir";
        else seen[rel] = "file:" + read_file(it->path());
    }
    return seen;
}

}  // namespace orvanta::test
