// orvanta-shell killed with SIGKILL at points spread over a compress and over
// an extraction of a tree of several megabytes, plain and encrypted. The
// process gets no chance to clean up, so temporary files may stay; but an
// archive that is not whole never opens, and every file under a final name in
// the destination is complete and equal to its source.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "orvanta/core/extraction.hpp"
#include "orvanta/core/writer.hpp"
#include "reliability_fixtures.hpp"

namespace orvanta::test {
namespace {

constexpr int kKillPoints = 10;
constexpr const char* kPassword = "crash test password";

// Kill delays spread from the start to the end of an undisturbed run, each
// somewhere inside its own slice.
std::vector<std::chrono::microseconds> kill_delays(std::chrono::microseconds undisturbed, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> within(0.0, 1.0);
    std::vector<std::chrono::microseconds> delays;
    for (int i = 0; i < kKillPoints; ++i) {
        const double at = (i + within(random)) / kKillPoints;
        delays.emplace_back(static_cast<std::int64_t>(static_cast<double>(undisturbed.count()) * at));
    }
    return delays;
}

class CrashTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        materialize(dir_ / "src", large_tree());
        materialize(dir_ / "outside", small_tree());
        outside_ = snapshot(dir_ / "outside");
        shell_ = encrypted() ? shell_with_password(dir_ / "bin", kPassword) : shell_program();
    }
    void TearDown() override { EXPECT_EQ(snapshot(dir_ / "outside"), outside_); }

    [[nodiscard]] bool encrypted() const { return GetParam(); }
    [[nodiscard]] std::string compress_word() const { return encrypted() ? "compress-encrypt" : "compress"; }

    // A whole archive must hold the whole tree: extracted here and compared.
    void expect_whole_archive(const fs::path& archive, const std::string& context) {
        TempDir check;
        core::ExtractOptions options;
        if (encrypted()) options.password.emplace(kPassword);
        const auto extracted = core::extract_archive(archive, check / "out", std::move(options));
        ASSERT_TRUE(extracted) << context << ": " << extracted.error().message();
        expect_complete(check / "out", large_tree(), context);
    }

    TempDir dir_;
    std::map<std::string, std::string> outside_;
    fs::path shell_;
};

TEST_P(CrashTest, KilledCompressLeavesNoArchiveThatOpensUnlessWhole) {
    const fs::path archive = dir_ / "src" / "data.orv";
    const std::vector<std::string> args{compress_word(), (dir_ / "src" / "data").string()};
    const auto undisturbed = time_run(
        shell_,
        [&] {
            fs::remove(archive);
            return args;
        },
        dir_.path());
    expect_whole_archive(archive, "undisturbed");

    int killed_while_running = 0;
    for (const auto delay : kill_delays(undisturbed, 1)) {
        fs::remove(archive);
        const std::string context = "killed after " + std::to_string(delay.count()) + " us";
        ShellChild child(shell_, args, dir_.path());
        std::this_thread::sleep_for(delay);
        const int status = child.kill_now();
        ASSERT_TRUE(status == 0 || status == -1) << context << ": " << child.err();
        const bool finished = status == 0;
        if (!finished) ++killed_while_running;
        // Nothing else may appear beside the inputs: no second archive name.
        for (const auto& entry : fs::directory_iterator(dir_ / "src")) {
            const auto name = entry.path().filename().string();
            EXPECT_TRUE(name == "data" || name == "data.orv") << context << ": " << name;
        }
        if (!fs::exists(archive)) continue;
        if (finished || opens_as_archive(archive)) expect_whole_archive(archive, context);
    }
    EXPECT_GT(killed_while_running, 0);
}

TEST_P(CrashTest, KilledExtractionLeavesOnlyVerifiedFilesUnderFinalNames) {
    const fs::path archive = dir_ / "data.orv";
    core::WriteOptions options;
    if (encrypted()) options.password.emplace(kPassword);
    ASSERT_TRUE(core::create_archive(archive, {dir_ / "src" / "data"}, std::move(options)));

    // Each run extracts "here", into a folder of its own holding a link to the archive.
    int run = 0;
    const auto prepare = [&] {
        const fs::path folder = dir_ / ("run" + std::to_string(run++));
        fs::create_directories(folder);
        fs::create_hard_link(archive, folder / "data.orv");
        return folder;
    };
    fs::path timed;
    const auto undisturbed = time_run(
        shell_,
        [&] {
            timed = prepare();
            return std::vector<std::string>{"extract-here", (timed / "data.orv").string()};
        },
        dir_.path());
    expect_complete(timed, large_tree(), "undisturbed");

    int killed_while_running = 0;
    for (const auto delay : kill_delays(undisturbed, 2)) {
        const fs::path folder = prepare();
        const std::string context = "killed after " + std::to_string(delay.count()) + " us";
        ShellChild child(shell_, {"extract-here", (folder / "data.orv").string()}, dir_.path());
        std::this_thread::sleep_for(delay);
        const int status = child.kill_now();
        ASSERT_TRUE(status == 0 || status == -1) << context << ": " << child.err();
        if (status == 0) {
            expect_complete(folder, large_tree(), context);
        } else {
            ++killed_while_running;
        }
        expect_final_files_verified(folder, large_tree(), context, {"data.orv"});
    }
    EXPECT_GT(killed_while_running, 0);
}

INSTANTIATE_TEST_SUITE_P(Reliability, CrashTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Encrypted" : "Plain"; });

}  // namespace
}  // namespace orvanta::test
