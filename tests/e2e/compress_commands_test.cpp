// "compress" and "compress-encrypt" run as programs: standard output, standard
// error and the exit status compared exactly, the prompt calls recorded, and
// the working folder afterwards holding exactly the archive it should.
#include <gtest/gtest.h>

#include <algorithm>

#include "workspace.hpp"

namespace orvanta::test::e2e {
namespace {

// The exact standard error shared by the missing-input rows of both commands, trailing newline
// included.
const std::string kIoNotFound =
    "I/O error: No such file or directory (os error 2): No such file or directory (os error 2)\n";

// Rows in the tables fill fields positionally in this declaration order, and rows using designated
// initializers must also follow it. The default prompt body cancels, so compress rows that never
// expect a prompt leave it unset.
struct CompressCase {
    std::string name{};
    std::vector<std::string> before{};             // made below W first (see Workspace::make)
    std::vector<std::string> args{};               // after the command word
    std::string out{};                             // exact; "@" is W
    std::string err{};                             // exact; status 1 when set, else 0
    std::vector<std::string> created{};            // every new path below W afterwards
    std::string archive{};                         // the archive among them, "" when none
    std::vector<std::string> entries{};            // its entry paths in order
    std::string prompt = std::string(kCancelled);  // the fake prompt's body
    std::vector<std::string> calls{};              // expected prompt calls
    std::string cwd{};                             // below W
    int runs = 1;                                  // the same command run this often; the last run is checked
};

void run_case(const std::string& command, const CompressCase& c) {
    SCOPED_TRACE(c.name);
    Workspace ws;
    ws.make(c.before);
    ws.set_prompt(c.prompt);
    // The tree is listed before the run, so expect_tree can check that exactly the paths in
    // created are new.
    const auto before = list_tree(ws.w());

    std::vector<std::string> args{command};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProgramResult r;
    // Each run overwrites r, so only the last run's output is checked. "The same file again" runs
    // twice, leaving report.orv from the first run and report (1).orv from the second.
    for (int i = 0; i < c.runs; ++i) r = ws.run(args, c.cwd);

    ws.expect_outcome(r, c.out, c.err, c.calls);
    ws.expect_tree(before, c.created, c.before);

    // Failure rows leave archive empty and skip the entry check.
    if (!c.archive.empty()) {
        bool encrypted = false;
        EXPECT_EQ(entry_paths(ws.w() / c.archive, &encrypted), c.entries);
        // The archive must be encrypted exactly when the command is compress-encrypt.
        EXPECT_EQ(encrypted, command == "compress-encrypt");
    }
}

TEST(CompressCommand, NamesCountsAndFailures) {
    const std::vector<CompressCase> cases = {
        {"one file", {"report.txt"}, {"@/report.txt"}, "created @/report.orv with 1 entries\n", "", {"report.orv"},
         "report.orv", {"report.txt"}},
        {.name = "the same file again",
         .before = {"report.txt"},
         .args = {"@/report.txt"},
         .out = "created @/report (1).orv with 1 entries\n",
         .created = {"report.orv", "report (1).orv"},
         .archive = "report (1).orv",
         .entries = {"report.txt"},
         .runs = 2},
        {"double extension", {"notes.tar.gz"}, {"@/notes.tar.gz"}, "created @/notes.tar.orv with 1 entries\n", "",
         {"notes.tar.orv"}, "notes.tar.orv", {"notes.tar.gz"}},
        {"leading dot only", {".profile"}, {"@/.profile"}, "created @/.profile.orv with 1 entries\n", "",
         {".profile.orv"}, ".profile.orv", {".profile"}},
        {"two inputs in different folders", {"a/x.txt", "b/y.txt"}, {"@/a/x.txt", "@/b/y.txt"},
         "created @/a/archive.orv with 2 entries\n", "", {"a/archive.orv"}, "a/archive.orv", {"x.txt", "y.txt"}},
        {"an empty folder", {"empty/"}, {"@/empty"}, "created @/empty.orv with 1 entries\n", "", {"empty.orv"},
         "empty.orv", {"empty"}},
        {"a folder with two files", {"docs/b.txt", "docs/a.txt"}, {"@/docs"}, "created @/docs.orv with 3 entries\n",
         "", {"docs.orv"}, "docs.orv", {"docs", "docs/a.txt", "docs/b.txt"}},
        {"relative input", {"report.txt"}, {"report.txt"}, "created report.orv with 1 entries\n", "",
         {"report.orv"}, "report.orv", {"report.txt"}},
        // A relative input is stored under its own path.
        {"relative input with a folder", {"sub/report.txt"}, {"sub/report.txt"},
         "created sub/report.orv with 1 entries\n", "", {"sub/report.orv"}, "sub/report.orv", {"sub/report.txt"}},
        // Paths are printed as display text: bytes that are not UTF-8 become U+FFFD.
        {"a folder name that is not UTF-8", {"d\xff/report.txt"}, {"@/d\xff/report.txt"},
         "created @/d\xEF\xBF\xBD/report.orv with 1 entries\n", "", {"d\xff/report.orv"}, "d\xff/report.orv",
         {"report.txt"}},
        {"a single name that is not UTF-8", {"b\xff.txt"}, {"@/b\xff.txt"}, "",
         "selected path has no portable file name: @/b\xEF\xBF\xBD.txt\n"},
        // Listing failures: the writer refuses before it creates the archive.
        {"the same path twice", {"report.txt"}, {"@/report.txt", "@/report.txt"}, "",
         "duplicate archive entry path `report.txt`\n"},
        {"a missing input", {}, {"@/missing.txt"}, "", kIoNotFound},
        {"a missing second input", {"report.txt"}, {"@/report.txt", "@/missing.txt"}, "", kIoNotFound},
        {"a name that is not UTF-8 among several", {"report.txt", "b\xff.txt"}, {"@/report.txt", "@/b\xff.txt"}, "",
         "path is not valid UTF-8: \"b\\xFF.txt\"\n"},
        {.name = "a relative input that climbs out",
         .before = {"report.txt", "sub/"},
         .args = {"../report.txt"},
         .err = "unsafe archive path `../report.txt`\n",
         .cwd = "sub"},
        {"no paths", {"report.txt"}, {}, "", "at least one path is required\n"},
    };
    for (const auto& c : cases) run_case("compress", c);
}

TEST(CompressEncryptCommand, AsksOnceWithConfirmationThenNames) {
    const std::string pw = answer(kPassword);
    // The one prompt call every prompting row expects; the no-paths row expects none, so the
    // argument check runs before the prompt.
    const std::vector<std::string> once{"1:--confirm"};
    const std::vector<CompressCase> cases = {
        {"one file", {"report.txt"}, {"@/report.txt"}, "created encrypted @/report.orv with 1 entries\n", "",
         {"report.orv"}, "report.orv", {"report.txt"}, pw, once},
        {"a folder with two files", {"docs/a.txt", "docs/b.txt"}, {"@/docs"},
         "created encrypted @/docs.orv with 3 entries\n", "", {"docs.orv"}, "docs.orv",
         {"docs", "docs/a.txt", "docs/b.txt"}, pw, once},
        {"two inputs", {"a.txt", "b.txt"}, {"@/a.txt", "@/b.txt"}, "created encrypted @/archive.orv with 2 entries\n",
         "", {"archive.orv"}, "archive.orv", {"a.txt", "b.txt"}, pw, once},
        // The name is chosen after the prompt has answered, so a name taken meanwhile is passed over.
        {"a name taken while the prompt runs", {"report.txt"}, {"@/report.txt"},
         "created encrypted @/report (1).orv with 1 entries\n", "", {"report.orv", "report (1).orv"},
         "report (1).orv", {"report.txt"}, ": > '@/report.orv'; " + pw, once},
        {"cancelled", {"report.txt"}, {"@/report.txt"}, "", "password prompt was cancelled\n", {}, "", {},
         std::string(kCancelled), once},
        {"confirmation differs", {"report.txt"}, {"@/report.txt"}, "", "password prompt was cancelled\n", {}, "", {},
         std::string(kMismatch), once},
        {"empty password", {"report.txt"}, {"@/report.txt"}, "", "password must not be empty\n", {}, "", {},
         std::string(kEmptyAnswer), once},
        {"output that is not UTF-8", {"report.txt"}, {"@/report.txt"}, "",
         "password prompt returned non-UTF-8: invalid utf-8 sequence of 1 bytes from index 2\n", {}, "", {},
         std::string(kNonUtf8Answer), once},
        {"the writer refuses after the prompt", {"report.txt"}, {"@/report.txt", "@/report.txt"}, "",
         "duplicate archive entry path `report.txt`\n", {}, "", {}, pw, once},
        {"a missing input", {}, {"@/missing.txt"}, "", kIoNotFound, {}, "", {}, pw, once},
        {"no paths: no prompt", {"report.txt"}, {}, "", "at least one path is required\n", {}, "", {}, pw, {}},
    };
    for (const auto& c : cases) run_case("compress-encrypt", c);
}

TEST(CompressEncryptCommand, PromptProgramMissing) {
    Workspace ws;
    ws.make({"report.txt"});
    // Without the prompt program, the command must fail with no recorded calls and create no
    // archive, so the tree still holds only report.txt.
    ws.remove_prompt();
    const ProgramResult r = ws.run({"compress-encrypt", "@/report.txt"});
    ws.expect_outcome(r, "", "failed to show password prompt: program not found\n", {});
    EXPECT_EQ(list_tree(ws.w()), std::vector<std::string>{"report.txt"});
}

}  // namespace
}  // namespace orvanta::test::e2e
