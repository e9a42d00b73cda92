// Every file-system call of an extraction failing in turn: the run ends with
// that failure (or, for a query whose failure only means "nothing there",
// goes on), and never leaves a temporary file or an unverified final file.
#include <gtest/gtest.h>

#include <map>

#include "engine_fixtures.hpp"
#include "orvanta/platform/fault_injection.hpp"
#include "support/fault_cases.hpp"

namespace orvanta::test {
namespace {

using platform::fault::Operation;

const std::map<std::string, std::string>& tree_contents() {
    static const std::map<std::string, std::string> contents = {
        {"docs/a.txt", "alpha"},
        // Several buffer loads, so a write can fail in the middle of a file.
        {"docs/big.bin", noise(300000, 3)},
        {"docs/sub/b.txt", "beta"},
        {"empty.txt", ""},
        {"locked.txt", "read-only"},
    };
    return contents;
}

ArchiveBuilder small_tree() {
    ArchiveBuilder builder;
    builder.add_directory("docs");
    builder.add_file("docs/a.txt", tree_contents().at("docs/a.txt"));
    builder.add_file("docs/big.bin", tree_contents().at("docs/big.bin"));
    builder.add_directory("docs/sub").readonly = true;
    builder.add_file("docs/sub/b.txt", tree_contents().at("docs/sub/b.txt"));
    builder.add_directory("docs/empty");
    builder.add_file("empty.txt", "");
    builder.add_file("locked.txt", tree_contents().at("locked.txt")).readonly = true;
    return builder;
}

// Every regular file under a final name holds exactly its entry's content.
void expect_only_verified_files(const fs::path& dest, const std::string& context) {
    if (!fs::exists(dest)) return;
    for (const auto& [rel, kind] : snapshot(dest)) {
        if (!kind.starts_with("file:")) continue;
        const auto expected = tree_contents().find(rel);
        ASSERT_NE(expected, tree_contents().end()) << context << ": unexpected file " << rel;
        EXPECT_EQ(kind.substr(5), expected->second) << context << ": " << rel;
    }
}

// How many calls of op one undisturbed extraction of the tree makes.
std::uint64_t calls_per_run(Operation op) {
    Sandbox box;
    small_tree().write(box.archive());
    const std::uint64_t before = platform::fault::calls(op);
    const auto result = box.extract_written();
    EXPECT_TRUE(result) << message_of(result);
    return platform::fault::calls(op) - before;
}

class ExtractionFaults : public ::testing::TestWithParam<Operation> {
protected:
    void TearDown() override { platform::fault::disarm_all(); }
};

TEST_P(ExtractionFaults, EveryCallFailingInTurn) {
    const Operation op = GetParam();
    const std::uint64_t total = calls_per_run(op);
    ASSERT_GT(total, 0u);
    std::uint64_t failed_runs = 0;
    for (const Fault& fault : kFaults) {
        for (std::uint64_t nth = 1; nth <= total; ++nth) {
            const std::string context =
                std::string(operation_name(op)) + " call " + std::to_string(nth) + " errno " + std::to_string(fault.code);
            Sandbox box;
            small_tree().write(box.archive());
            platform::fault::arm(op, nth, fault.code);
            const auto result = box.extract_written();
            platform::fault::disarm_all();

            box.expect_contained();
            expect_only_verified_files(box.dest(), context);
            if (!result) {
                ++failed_runs;
                EXPECT_EQ(result.error().message(), fault.message()) << context;
                continue;
            }
            // Only a query whose failure counts as "nothing there" (the checks
            // at the final name, which the move itself backs up) may be
            // passed over; then the whole tree must be there.
            EXPECT_EQ(op, Operation::Metadata) << context << " succeeded";
            for (const auto& [rel, content] : tree_contents()) {
                EXPECT_EQ(read_file(box.dest() / rel), content) << context;
            }
        }
    }
    EXPECT_GT(failed_runs, 0u);
}

INSTANTIATE_TEST_SUITE_P(Engine, ExtractionFaults,
                         ::testing::Values(Operation::Write, Operation::Create, Operation::Rename, Operation::Metadata),
                         [](const auto& info) { return std::string(operation_name(info.param)); });

}  // namespace
}  // namespace orvanta::test
