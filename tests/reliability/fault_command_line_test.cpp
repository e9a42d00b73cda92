// orvanta-shell armed through ORVANTA_FAULT at a few chosen calls: the one
// error line carries the Io text twice (the error and its cause), the exit
// status is 1, nothing is printed on standard output, and what the failed run
// left on disk is sound.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "orvanta/core/writer.hpp"
#include "orvanta/platform/fault_injection.hpp"
#include "reliability_fixtures.hpp"

namespace orvanta::test {
namespace {

#ifdef ORVANTA_FAULT_INJECTION

struct CommandFault {
    const char* name;
    const char* command;
    const char* call;  // <operation>:<nth call>
    int code;          // posix error number; the child reports its own system's matching error
};

const CommandFault kCommandFaults[] = {
    // The first write reaches the archive once a buffer of it is full.
    {"CompressDiskFull", "compress", "write:1", ENOSPC},
    {"CompressArchiveNotCreatable", "compress", "create:1", EACCES},
    {"CompressWriteFailsLater", "compress", "write:2", EIO},
    {"ExtractHereSecondMoveFails", "extract-here", "rename:2", EIO},
    {"ExtractHereCreateRefused", "extract-here", "create:3", EACCES},
    {"ExtractToFolderDiskFull", "extract-to-folder", "write:2", ENOSPC},
};

std::string fault_setting(const CommandFault& row) { return std::string(row.call) + ":" + std::to_string(row.code); }

void PrintTo(const CommandFault& row, std::ostream* os) { *os << row.command << " with " << fault_setting(row); }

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
    options.env_overrides = {{"ORVANTA_FAULT", fault_setting(row)}};
    const auto result = run_program(shell_program(), args, options);

    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    const std::string io_text = platform::IoError::from_os(platform::fault::os_code_for(row.code)).message();
    EXPECT_EQ(result.err, "I/O error: " + io_text + ": " + io_text + "\n");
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
