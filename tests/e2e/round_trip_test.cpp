// A richer tree through the command line: compressed (plain and encrypted),
// extracted into a new folder, compared byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "workspace.hpp"

namespace orvanta::test::e2e {
namespace {

// Bytes that zstd cannot shrink to nothing, so the entry spans many blocks and frames.
std::string noisy_bytes(std::size_t size) {
    std::string out(size, '\0');
    std::uint64_t state = 0x9e3779b97f4a7c15ull;
    for (auto& c : out) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        c = static_cast<char>(state >> 59 << 3);  // few distinct values: compressible, not trivially
    }
    return out;
}

void make_rich_tree(const fs::path& root) {
    fs::create_directories(root / "nested" / "deeper" / "deepest");
    fs::create_directories(root / "empty folder");
    fs::create_directories(root / "Ünïcödé" / "日本語");
    write_file(root / "nested" / "deeper" / "deepest" / "leaf.txt", "leaf\n");
    write_file(root / "nested" / "top.txt", "top\r\nwith CRLF\r\n");
    write_file(root / "empty.txt", "");
    write_file(root / "big.bin", noisy_bytes(3 * 1024 * 1024 + 17));
    write_file(root / "Ünïcödé" / "日本語" / "ファイル.txt", "非ASCII\n");
    write_file(root / "Case.txt", "upper");
    write_file(root / "case.txt", "lower");
    // The writer skips links: neither this one nor its target's content appears twice.
    fs::create_symlink("case.txt", root / "link to case.txt");
    fs::create_directory_symlink("nested", root / "link to nested");
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct RoundTripCase {
    std::string command;
    std::string created_word;                // "created" or "created encrypted"
    std::vector<std::string> create_calls;   // prompt calls of the compress run
    std::vector<std::string> extract_calls;  // and of both runs
};

TEST(RoundTrip, RichTreeThroughTheCommandLine) {
    const std::vector<RoundTripCase> cases = {
        {"compress", "created", {}, {}},
        {"compress-encrypt", "created encrypted", {"1:--confirm"}, {"1:--confirm", "0:"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        Workspace ws;
        make_rich_tree(ws.w() / "tree");
        ws.set_prompt(answer(kPassword));
        const TreeCounts counts = count_tree(ws.w() / "tree");

        const ProgramResult made = ws.run({c.command, "@/tree"});
        ws.expect_outcome(made,
                          c.created_word + " @/tree.orv with " + std::to_string(counts.files + counts.directories) +
                              " entries\n",
                          "", c.create_calls);

        // "tree" still stands beside the archive, so the new folder is numbered.
        const ProgramResult r = ws.run({"extract-to-folder", "@/tree.orv"});
        ws.expect_outcome(r,
                          "extracted " + std::to_string(counts.files) + " files and " +
                              std::to_string(counts.directories) + " directories to @/tree (1)\n",
                          "", c.extract_calls);

        EXPECT_EQ(names_in(ws.w()), (std::vector<std::string>{"tree", "tree (1)", "tree.orv"}));
        EXPECT_EQ(names_in(ws.w() / "tree (1)"), std::vector<std::string>{"tree"});
        expect_same_tree(ws.w() / "tree", ws.w() / "tree (1)" / "tree");
    }
}

}  // namespace
}  // namespace orvanta::test::e2e
