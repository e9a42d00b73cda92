// Two orvanta-shell processes working in the same folder at once, a few rounds
// each. Two extractions into one folder: one wins, the other stops cleanly
// with OutputPathExists and status 1; no file is mixed or partial and no
// temporary file stays. Two extractions to a new folder: each gets a folder
// of its own, or they meet in one and the same rule holds. Two compressions of one folder: each either creates
// its own archive (the second name numbered) or stops with OutputPathExists;
// every archive created opens and holds the whole tree.
#include <gtest/gtest.h>

#include <algorithm>

#include "orvanta/core/extraction.hpp"
#include "orvanta/core/writer.hpp"
#include "orvanta/platform/text.hpp"
#include "reliability_fixtures.hpp"

namespace orvanta::test {
namespace {

constexpr int kRounds = 4;
constexpr const char* kExistsPrefix = "output path already exists: ";

// The path an OutputPathExists line names, in the quoted form errors use.
bool names_one_of(const std::string& line, const fs::path& root, const SourceTree& tree) {
    for (const auto& [rel, content] : tree.files) {
        if (line == kExistsPrefix + platform::quoted_form(root / rel) + "\n") return true;
    }
    return false;
}

// Names in folder, sorted.
std::vector<std::string> sorted_names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

// An archive of the large tree; each round extracts it from a folder of its
// own that holds a link to it, with two processes started at once.
class ExtractionRace : public ::testing::Test {
protected:
    void SetUp() override {
        materialize(dir_ / "src", large_tree());
        ASSERT_TRUE(core::create_archive(dir_ / "data.orv", {dir_ / "src" / "data"}, {}));
    }

    struct Outcome {
        int status;
        std::string out;
        std::string err;
    };

    // Runs the command twice at once on round's copy of the archive, in
    // folder, and returns both outcomes.
    std::vector<Outcome> race(const std::string& command, const fs::path& folder) {
        fs::create_directories(folder);
        fs::create_hard_link(dir_ / "data.orv", folder / "data.orv");
        const std::vector<std::string> args{command, (folder / "data.orv").string()};
        ShellChild first(shell_program(), args, dir_.path());
        ShellChild second(shell_program(), args, dir_.path());
        std::vector<Outcome> outcomes;
        for (ShellChild* child : {&first, &second}) {
            const int status = child->wait();
            outcomes.push_back({status, child->out(), child->err()});
        }
        return outcomes;
    }

    static std::string summary(const fs::path& destination) {
        return "extracted " + std::to_string(large_tree().files.size()) + " files and 3 directories to " +
               platform::display_text(destination) + "\n";
    }

    // The loser stopped at a file that the winner had placed in destination.
    static void expect_clean_loss(const Outcome& outcome, const fs::path& destination, const std::string& context) {
        EXPECT_EQ(outcome.status, 1) << context;
        EXPECT_EQ(outcome.out, "") << context;
        EXPECT_TRUE(names_one_of(outcome.err, destination, large_tree())) << context << ": " << outcome.err;
    }

    TempDir dir_;
};

TEST_F(ExtractionRace, BothIntoTheArchivesFolder) {
    for (int round = 0; round < kRounds; ++round) {
        const std::string context = "round " + std::to_string(round);
        const fs::path folder = dir_ / ("round" + std::to_string(round));
        int winners = 0;
        for (const Outcome& outcome : race("extract-here", folder)) {
            if (outcome.status != 0) {
                expect_clean_loss(outcome, folder, context);
                continue;
            }
            ++winners;
            EXPECT_EQ(outcome.out, summary(folder)) << context;
            EXPECT_EQ(outcome.err, "") << context;
        }
        EXPECT_EQ(winners, 1) << context;
        expect_complete(folder, large_tree(), context);
        expect_final_files_verified(folder, large_tree(), context, {"data.orv"});
    }
}

TEST_F(ExtractionRace, BothToANewFolder) {
    for (int round = 0; round < kRounds; ++round) {
        const std::string context = "round " + std::to_string(round);
        const fs::path folder = dir_ / ("round" + std::to_string(round));
        // Both may pick "data" and meet there, or the later one may already
        // see it taken and extract into "data (1)".
        std::vector<std::string> destinations;
        for (const Outcome& outcome : race("extract-to-folder", folder)) {
            if (outcome.status != 0) {
                expect_clean_loss(outcome, folder / "data", context);
                continue;
            }
            EXPECT_EQ(outcome.err, "") << context;
            for (const char* name : {"data", "data (1)"}) {
                if (outcome.out == summary(folder / name)) destinations.push_back(name);
            }
        }
        ASSERT_FALSE(destinations.empty()) << context;
        std::vector<std::string> expected{"data.orv"};
        expected.insert(expected.end(), destinations.begin(), destinations.end());
        std::ranges::sort(expected);
        EXPECT_EQ(sorted_names(folder), expected) << context;
        for (const auto& name : destinations) {
            expect_complete(folder / name, large_tree(), context + " " + name);
            expect_final_files_verified(folder / name, large_tree(), context + " " + name);
        }
    }
}

TEST(Concurrency, TwoCompressionsInOneFolder) {
    TempDir dir;
    for (int round = 0; round < kRounds; ++round) {
        const std::string context = "round " + std::to_string(round);
        const fs::path folder = dir / ("round" + std::to_string(round));
        materialize(folder, small_tree());
        const std::vector<std::string> args{"compress", (folder / "docs").string()};

        ShellChild first(shell_program(), args, dir.path());
        ShellChild second(shell_program(), args, dir.path());
        ShellChild* const children[] = {&first, &second};
        std::vector<fs::path> created;
        for (ShellChild* child : children) {
            const int status = child->wait();
            if (status == 0) {
                EXPECT_EQ(child->err(), "") << context;
                bool known = false;
                for (const char* name : {"docs.orv", "docs (1).orv"}) {
                    if (child->out() == "created " + platform::display_text(folder / name) + " with 7 entries\n") {
                        created.push_back(folder / name);
                        known = true;
                    }
                }
                EXPECT_TRUE(known) << context << ": " << child->out();
                continue;
            }
            EXPECT_EQ(status, 1) << context;
            EXPECT_EQ(child->out(), "") << context;
            EXPECT_EQ(child->err(), kExistsPrefix + platform::quoted_form(folder / "docs.orv") + "\n") << context;
        }
        ASSERT_FALSE(created.empty()) << context;
        if (created.size() == 2) {
            EXPECT_NE(created[0], created[1]) << context;
        }

        // Nothing but the inputs and the archives that were reported.
        std::vector<std::string> expected{"docs"};
        for (const auto& path : created) expected.push_back(path.filename().string());
        std::ranges::sort(expected);
        EXPECT_EQ(sorted_names(folder), expected) << context;

        for (const auto& path : created) {
            TempDir check;
            const auto extracted = core::extract_archive(path, check / "out", {});
            ASSERT_TRUE(extracted) << context << ": " << extracted.error().message();
            expect_complete(check / "out", small_tree(), context + " " + path.filename().string());
        }
    }
}

}  // namespace
}  // namespace orvanta::test
