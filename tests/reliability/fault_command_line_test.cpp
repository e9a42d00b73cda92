// orvanta-shell armed through ORVANTA_FAULT at a few chosen calls: the one
// error line carries the Io text twice (the error and its cause), the exit
// status is 1, nothing is printed on standard output, and what the failed run
// left on disk is sound.
#include <gtest/gtest.h>

#include "orvanta/core/writer.hpp"
#include "reliability_fixtures.hpp"

namespace orvanta::test {
namespace {

#ifdef ORVANTA_FAULT_INJECTION

struct CommandFault {
    const char* name;
    const char* command;
    const char* fault;  // <operation>:<nth call>:<errno>
    const char* io_text;
};

const CommandFault kCommandFaults[] = {
    // The first write reaches the archive once a buffer of it is full.
    {"CompressDiskFull", "compress", "write:1:28", "No space left on device (os error 28)"},
    {"CompressArchiveNotCreatable", "compress", "create:1:13", "Permission denied (os error 13)"},
    {"CompressWriteFailsLater", "compress", "write:2:5", "Input/output error (os error 5)"},
    {"ExtractHereSecondMoveFails", "extract-here", "rename:2:5", "Input/output error (os error 5)"},
    {"ExtractHereCreateRefused", "extract-here", "create:3:13", "Permission denied (os error 13)"},
    {"ExtractToFolderDiskFull", "extract-to-folder", "write:2:28", "No space left on device (os error 28)"},
};

void PrintTo(const CommandFault& row, std::ostream* os) { *os << row.command << " with " << row.fault; }

class CommandLineFaults : public ::testing::TestWithParam<CommandFault> {};

TEST_P(CommandLineFaults, ReportsTheFailureAndLeavesNothingUnsound) {
    const CommandFault& row = GetParam();
    const std::string command = row.command;
    TempDir dir;
    materialize(dir / "outside", small_tree());
    materialize(dir / "x", small_tree());
    const fs::path archive = dir / "x" / "docs.orv";
    std::vector<std::string> args{command};
    if (command == "compress") {
        args.push_back((dir / "x" / "docs").string());
    } else {
        // Extracted from a copy of the tree made elsewhere, into x or x/docs.
        materialize(dir / "src", small_tree());
        ASSERT_TRUE(core::create_archive(archive, {dir / "src" / "docs"}, {}));
        fs::remove_all(dir / "src");
        fs::remove_all(dir / "x" / "docs");
        args.push_back(archive.string());
    }
    const auto outside = snapshot(dir / "outside");

    RunOptions options;
    options.env_overrides = {{"ORVANTA_FAULT", row.fault}};
    const auto result = run_program(shell_program(), args, options);

    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, std::string("I/O error: ") + row.io_text + ": " + row.io_text + "\n");
    EXPECT_EQ(snapshot(dir / "outside"), outside);
    if (command == "compress") {
        EXPECT_FALSE(opens_as_archive(archive));
        return;
    }
    const fs::path dest = command == "extract-here" ? dir / "x" : dir / "x" / "docs";
    if (!fs::exists(dest)) return;
    EXPECT_EQ(temporary_files(dest), std::vector<std::string>{});
    expect_final_files_verified(dest, small_tree(), row.name, {"docs.orv"});
}

INSTANTIATE_TEST_SUITE_P(Reliability, CommandLineFaults, ::testing::ValuesIn(kCommandFaults),
                         [](const auto& info) { return std::string(info.param.name); });

#else

TEST(CommandLineFaults, NeedsFaultInjection) { GTEST_SKIP() << "built without ORVANTA_FAULT_INJECTION"; }

#endif

}  // namespace
}  // namespace orvanta::test
