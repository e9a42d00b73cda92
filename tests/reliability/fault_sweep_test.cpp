// Every write, create, rename and metadata call of a compress (plain and
// encrypted) and of an extraction of a writer-made encrypted xz archive failing
// in turn with a full disk, an I/O error or a refused permission: the call
// reports exactly that Io failure, a failed compress leaves no file that opens
// as an archive, and a failed extraction leaves no temporary file, no file
// under a final name that is not the source's, and nothing changed beside the
// destination.
#include <gtest/gtest.h>

#include <string>

#include "orvanta/core/extraction.hpp"
#include "orvanta/core/writer.hpp"
#include "orvanta/platform/fault_injection.hpp"
#include "reliability_fixtures.hpp"
#include "support/fault_cases.hpp"

namespace orvanta::test {
namespace {

using platform::fault::Operation;

#ifdef ORVANTA_FAULT_INJECTION

constexpr const char* kPassword = "correct horse";

struct Case {
    Operation op;
    bool encrypted;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << operation_name(c.op) << (c.encrypted ? ", encrypted" : ", plain");
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return std::string(operation_name(info.param.op)) + (info.param.encrypted ? "Encrypted" : "Plain");
}

const Case kCases[] = {
    {Operation::Write, false},    {Operation::Create, false},   {Operation::Rename, false},
    {Operation::Metadata, false}, {Operation::Write, true},     {Operation::Create, true},
    {Operation::Rename, true},    {Operation::Metadata, true},
};

// The faults tried at the nth call: all three where a run makes few calls of
// this kind; otherwise one, taking turns, so that an encrypted run (which pays
// for a key derivation every time) still sees every message.
std::vector<Fault> faults_for(std::uint64_t nth, std::uint64_t total, bool encrypted) {
    if (!encrypted || total <= 3) return {std::begin(kFaults), std::end(kFaults)};
    return {kFaults[nth % std::size(kFaults)]};
}

core::WriteOptions write_options(bool encrypted, core::Compression compression = core::Compression::Zstd) {
    core::WriteOptions options;
    options.compression = compression;
    if (encrypted) options.password.emplace(kPassword);
    return options;
}

class CompressFaults : public ::testing::TestWithParam<Case> {
protected:
    void TearDown() override { platform::fault::disarm_all(); }

    // One compress of the small tree into root/"docs.orv".
    static core::Result<core::Manifest> compress(const fs::path& root, bool encrypted) {
        return core::create_archive(root / "docs.orv", {root / "docs"}, write_options(encrypted));
    }
};

TEST_P(CompressFaults, EveryCallFailingInTurn) {
    const auto [op, encrypted] = GetParam();
    std::uint64_t total = 0;
    {
        TempDir dir;
        materialize(dir.path(), small_tree());
        const std::uint64_t before = platform::fault::calls(op);
        ASSERT_TRUE(compress(dir.path(), encrypted));
        total = platform::fault::calls(op) - before;
    }
    if (op == Operation::Rename) {
        // The archive is written under its own name from the start.
        EXPECT_EQ(total, 0u);
        return;
    }
    ASSERT_GT(total, 0u);

    for (std::uint64_t nth = 1; nth <= total; ++nth) {
        for (const Fault& fault : faults_for(nth, total, encrypted)) {
            const std::string context = std::string(operation_name(op)) + " call " + std::to_string(nth) + " of " +
                                        std::to_string(total) + ", errno " + std::to_string(fault.code);
            TempDir dir;
            materialize(dir.path(), small_tree());
            const auto before = snapshot(dir.path());

            platform::fault::arm(op, nth, fault.code);
            const auto result = compress(dir.path(), encrypted);
            platform::fault::disarm_all();

            ASSERT_FALSE(result) << context << ": a failed call went unnoticed";
            EXPECT_EQ(result.error().message(), fault.message()) << context;
            EXPECT_FALSE(opens_as_archive(dir / "docs.orv")) << context;
            // The partial archive is all that may have appeared.
            EXPECT_EQ(snapshot(dir.path(), dir / "docs.orv"), before) << context;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Reliability, CompressFaults, ::testing::ValuesIn(kCases), case_name);

// Extraction of an encrypted xz archive made by the writer from the small
// tree, into dest beside a sentinel folder.
class ExtractFaults : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() {
        source_ = new TempDir;
        materialize(source_->path(), small_tree());
        ASSERT_TRUE(core::create_archive(archive(), {source_->path() / "docs"},
                                         write_options(true, core::Compression::Xz)));
    }
    static void TearDownTestSuite() {
        delete source_;
        source_ = nullptr;
    }
    void TearDown() override { platform::fault::disarm_all(); }

    static fs::path archive() { return source_->path() / "docs.orv"; }

    static core::Result<core::ExtractSummary> extract(const fs::path& dest) {
        core::ExtractOptions options;
        options.password.emplace(kPassword);
        return core::extract_archive(archive(), dest, std::move(options));
    }

    static TempDir* source_;
};

TempDir* ExtractFaults::source_ = nullptr;

TEST_P(ExtractFaults, EveryCallFailingInTurn) {
    const Operation op = GetParam().op;
    std::uint64_t total = 0;
    {
        TempDir dir;
        const std::uint64_t before = platform::fault::calls(op);
        ASSERT_TRUE(extract(dir / "dest"));
        total = platform::fault::calls(op) - before;
        expect_complete(dir / "dest", small_tree(), "undisturbed");
    }
    ASSERT_GT(total, 0u);

    std::uint64_t failed_runs = 0;
    for (std::uint64_t nth = 1; nth <= total; ++nth) {
        for (const Fault& fault : faults_for(nth, total, true)) {
            const std::string context = std::string(operation_name(op)) + " call " + std::to_string(nth) + " of " +
                                        std::to_string(total) + ", errno " + std::to_string(fault.code);
            TempDir dir;
            materialize(dir / "outside", small_tree());
            const auto before = snapshot(dir.path());

            platform::fault::arm(op, nth, fault.code);
            const auto result = extract(dir / "dest");
            platform::fault::disarm_all();

            EXPECT_EQ(snapshot(dir.path(), dir / "dest"), before) << context;
            if (fs::exists(dir / "dest")) {
                EXPECT_EQ(temporary_files(dir / "dest"), std::vector<std::string>{}) << context;
                expect_final_files_verified(dir / "dest", small_tree(), context);
            }
            if (!result) {
                ++failed_runs;
                EXPECT_EQ(result.error().message(), fault.message()) << context;
                continue;
            }
            // Only a query whose failure means "nothing there" may be passed
            // over (the move itself refuses a taken name); the whole tree must
            // then be in place.
            EXPECT_EQ(op, Operation::Metadata) << context << ": a failed call went unnoticed";
            expect_complete(dir / "dest", small_tree(), context);
        }
    }
    EXPECT_GT(failed_runs, 0u);
}

INSTANTIATE_TEST_SUITE_P(Reliability, ExtractFaults,
                         ::testing::Values(Case{Operation::Write, true}, Case{Operation::Create, true},
                                           Case{Operation::Rename, true}, Case{Operation::Metadata, true}),
                         [](const auto& info) { return std::string(operation_name(info.param.op)); });

#else

TEST(FaultSweep, NeedsFaultInjection) { GTEST_SKIP() << "built without ORVANTA_FAULT_INJECTION"; }

#endif

}  // namespace
}  // namespace orvanta::test
