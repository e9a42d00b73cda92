// "extract-to-folder" and "extract-here" run as programs: standard output,
// standard error and the exit status compared exactly, the prompt calls
// recorded, and the working folder afterwards holding exactly what it should.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "orvanta/core/writer.hpp"
#include "orvanta/platform/fs.hpp"
#include "workspace.hpp"

namespace orvanta::test::e2e {
namespace {

enum class Kind {
    Plain,      // docs/, docs/a.txt, b.txt
    Encrypted,  // the same, under kPassword
    NoEntries,  // a valid archive with no entry at all
    TooSmall,   // a few bytes of text
    NoMagic,    // long enough, but not an archive
};

// Writes an archive of the kind at path. The files inside hold content_of(name).
void make_archive(const fs::path& path, Kind kind) {
    if (kind == Kind::TooSmall) return write_file(path, "not an archive");
    if (kind == Kind::NoMagic) return write_file(path, std::string(200, 'x'));

    fs::create_directories(path.parent_path());
    TempDir source;
    std::vector<fs::path> inputs;
    if (kind == Kind::NoEntries) {
        // The writer skips links, so a lone link gives an archive without entries.
        fs::create_symlink("nowhere", source / "link");
        inputs = {source / "link"};
    } else {
        fs::create_directory(source / "docs");
        write_file(source / "docs" / "a.txt", Workspace::content_of("a.txt"));
        write_file(source / "b.txt", Workspace::content_of("b.txt"));
        inputs = {source / "docs", source / "b.txt"};
    }
    core::WriteOptions options;
    if (kind == Kind::Encrypted) options.password = core::SecretBytes(kPassword);
    auto written = core::create_archive(path, inputs, std::move(options));
    ASSERT_TRUE(written) << written.error().message();
}

struct ExtractCase {
    std::string name{};
    std::vector<std::pair<std::string, Kind>> archives{};  // made below W first
    std::vector<std::string> before{};                     // then these (see Workspace::make)
    std::vector<std::string> args{};                       // after the command word
    std::string prompt{};                                  // the fake prompt's body
    std::string out{};                                     // exact; "@" is W
    std::string err{};                                     // exact; status 1 when set, else 0
    std::vector<std::string> calls{};                      // expected prompt calls
    std::vector<std::string> created{};                    // every new path below W afterwards
    std::string cwd{};                                     // below W
};

const std::string kTwoAndOne = "extracted 2 files and 1 directories to ";
const std::string kWrong = "invalid password or corrupted encrypted data\n";
const std::string kCancelledLine = "password prompt was cancelled\n";
const std::vector<std::string> kOnce{"0:"};  // one call, no argument: no confirmation

// The entries of a Plain archive extracted into folder, the folder included.
std::vector<std::string> content_in(const std::string& folder) {
    return {folder, folder + "/docs", folder + "/docs/a.txt", folder + "/b.txt"};
}
const std::vector<std::string> kContentInW{"docs", "docs/a.txt", "b.txt"};

void run_case(const std::string& command, const ExtractCase& c) {
    SCOPED_TRACE(c.name);
    Workspace ws;
    for (const auto& [name, kind] : c.archives) make_archive(ws.w() / name, kind);
    ws.make(c.before);
    ws.set_prompt(c.prompt);
    const auto before = list_tree(ws.w());

    std::vector<std::string> args{command};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramResult r = ws.run(args, c.cwd);

    ws.expect_outcome(r, c.out, c.err, c.calls);
    // Nothing under a final name after a failure, no folder beyond the one chosen.
    ws.expect_tree(before, c.created, c.before);
    for (const auto& path : c.created) {
        const fs::path name = fs::path(path).filename();
        if (name == "a.txt" || name == "b.txt") {
            EXPECT_EQ(read_file(ws.w() / path), Workspace::content_of(name.string())) << path;
        }
    }
}

TEST(ExtractToFolderCommand, FolderNamesPasswordsAndFailures) {
    const std::string pw = answer(kPassword);
    const std::string cancel(kCancelled);
    const std::string wrong = answer(kWrongPassword);
    const std::vector<ExtractCase> cases = {
        {"sales.orv", {{"sales.orv", Kind::Plain}}, {}, {"@/sales.orv"}, cancel, kTwoAndOne + "@/sales\n", "", {},
         content_in("sales")},
        {"beside an existing folder", {{"sales.orv", Kind::Plain}}, {"sales/"}, {"@/sales.orv"}, cancel,
         kTwoAndOne + "@/sales (1)\n", "", {}, content_in("sales (1)")},
        {"double extension", {{"data.tar.orv", Kind::Plain}}, {}, {"@/data.tar.orv"}, cancel,
         kTwoAndOne + "@/data.tar\n", "", {}, content_in("data.tar")},
        {"no extension: the archive itself has the name", {{"backup", Kind::Plain}}, {}, {"@/backup"}, cancel,
         kTwoAndOne + "@/backup (1)\n", "", {}, content_in("backup (1)")},
        {"relative path", {{"sub/sales.orv", Kind::Plain}}, {}, {"sub/sales.orv"}, cancel,
         kTwoAndOne + "sub/sales\n", "", {}, content_in("sub/sales")},
        {"a folder name that is not UTF-8", {{"d\xff/sales.orv", Kind::Plain}}, {}, {"@/d\xff/sales.orv"}, cancel,
         kTwoAndOne + "@/d\xEF\xBF\xBD/sales\n", "", {}, content_in("d\xff/sales")},
        {"an archive name that is not UTF-8", {{"s\xff.orv", Kind::Plain}}, {}, {"@/s\xff.orv"}, cancel, "",
         "archive path has no portable file name: @/s\xEF\xBF\xBD.orv\n", {}, {}},
        {"encrypted", {{"sales.orv", Kind::Encrypted}}, {}, {"@/sales.orv"}, pw, kTwoAndOne + "@/sales\n", "", kOnce,
         content_in("sales")},
        // The folder is named before the prompt opens; one that appears meanwhile is extracted into.
        {"the folder appears while the prompt runs", {{"sales.orv", Kind::Encrypted}}, {}, {"@/sales.orv"},
         "/bin/mkdir '@/sales' && " + pw, kTwoAndOne + "@/sales\n", "", kOnce, content_in("sales")},
        // The folder is made before the password is checked, and stays, empty.
        {"wrong password", {{"sales.orv", Kind::Encrypted}}, {}, {"@/sales.orv"}, wrong, "", kWrong, kOnce, {"sales"}},
        {"cancelled", {{"sales.orv", Kind::Encrypted}}, {}, {"@/sales.orv"}, cancel, "", kCancelledLine, kOnce, {}},
        {"empty password", {{"sales.orv", Kind::Encrypted}}, {}, {"@/sales.orv"}, std::string(kEmptyAnswer), "",
         "password must not be empty\n", kOnce, {}},
        {"too small to be an archive", {{"notes.orv", Kind::TooSmall}}, {}, {"@/notes.orv"}, pw, "",
         "archive is invalid: archive is too small\n", {}, {}},
        {"not an archive", {{"notes.orv", Kind::NoMagic}}, {}, {"@/notes.orv"}, pw, "", "invalid archive magic\n", {},
         {}},
        {"missing archive", {}, {}, {"@/sales.orv"}, pw, "",
         "I/O error: No such file or directory (os error 2): No such file or directory (os error 2)\n", {}, {}},
        {"no entries", {{"empty.orv", Kind::NoEntries}}, {}, {"@/empty.orv"}, cancel,
         "extracted 0 files and 0 directories to @/empty\n", "", {}, {"empty"}},
        {"two archive paths: only the first", {{"sales.orv", Kind::Plain}, {"other.orv", Kind::Plain}}, {},
         {"@/sales.orv", "@/other.orv"}, cancel, kTwoAndOne + "@/sales\n", "", {}, content_in("sales")},
    };
    for (const auto& c : cases) run_case("extract-to-folder", c);
}

TEST(ExtractToFolderCommand, PromptProgramMissing) {
    Workspace ws;
    make_archive(ws.w() / "sales.orv", Kind::Encrypted);
    ws.remove_prompt();
    const ProgramResult r = ws.run({"extract-to-folder", "@/sales.orv"});
    ws.expect_outcome(r, "", "failed to show password prompt: program not found\n", {});
    EXPECT_EQ(list_tree(ws.w()), std::vector<std::string>{"sales.orv"});
}

TEST(ExtractHereCommand, DestinationPasswordsAndExistingTargets) {
    const std::string pw = answer(kPassword);
    const std::string cancel(kCancelled);
    const std::vector<std::string> in_sub{"sub/docs", "sub/docs/a.txt", "sub/b.txt"};
    const std::vector<ExtractCase> cases = {
        {"absolute path", {{"sales.orv", Kind::Plain}}, {}, {"@/sales.orv"}, cancel, kTwoAndOne + "@\n", "", {},
         kContentInW},
        {"bare name", {{"a.orv", Kind::Plain}}, {}, {"a.orv"}, cancel, kTwoAndOne + ".\n", "", {}, kContentInW},
        {"bare name in a subfolder", {{"sub/a.orv", Kind::Plain}}, {}, {"a.orv"}, cancel, kTwoAndOne + ".\n", "", {},
         in_sub, "sub"},
        {"relative path with a folder", {{"sub/a.orv", Kind::Plain}}, {}, {"sub/a.orv"}, cancel,
         kTwoAndOne + "sub\n", "", {}, in_sub},
        // Entries before the existing one stay in place; the existing file keeps its content.
        {"an existing file at a target", {{"sales.orv", Kind::Plain}}, {"b.txt"}, {"@/sales.orv"}, cancel, "",
         "output path already exists: \"@/b.txt\"\n", {}, {"docs", "docs/a.txt"}},
        {"encrypted", {{"sales.orv", Kind::Encrypted}}, {}, {"@/sales.orv"}, pw, kTwoAndOne + "@\n", "", kOnce,
         kContentInW},
        {"wrong password", {{"sales.orv", Kind::Encrypted}}, {}, {"@/sales.orv"}, answer(kWrongPassword), "", kWrong,
         kOnce, {}},
        {"cancelled", {{"sales.orv", Kind::Encrypted}}, {}, {"@/sales.orv"}, cancel, "", kCancelledLine, kOnce, {}},
        {"not an archive", {{"notes.orv", Kind::NoMagic}}, {}, {"@/notes.orv"}, pw, "", "invalid archive magic\n", {},
         {}},
        {"no entries", {{"empty.orv", Kind::NoEntries}}, {}, {"@/empty.orv"}, cancel,
         "extracted 0 files and 0 directories to @\n", "", {}, {}},
    };
    for (const auto& c : cases) run_case("extract-here", c);
}

// compress-encrypt, then extract-here in another folder: content, modification
// times (to the second) and the read-only flag come back.
TEST(ExtractHereCommand, EncryptedRoundTripRestoresContentTimesAndReadOnly) {
    Workspace ws;
    ws.make({"data/notes.txt", "data/locked/frozen.txt", "data/plain/", "out/"});
    const fs::path data = ws.w() / "data";
    const struct {
        std::string path;
        std::int64_t seconds;
        bool readonly;
    } stamps[] = {
        {"notes.txt", 1'000'000'000, true},
        {"locked/frozen.txt", 1'234'567'890, false},
        {"locked", 1'111'111'111, true},
        {"plain", 1'500'000'000, false},
    };
    for (const auto& s : stamps) {
        // Fractions of a second are not recorded; they must not tip the second either way.
        const timespec times[2] = {{0, UTIME_OMIT}, {s.seconds, 999'999'999}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (data / s.path).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << s.path;
    }
    for (const auto& s : stamps) {
        if (s.readonly) {
            ASSERT_TRUE(platform::set_readonly(data / s.path, true)) << s.path;
        }
    }

    ws.set_prompt(answer(kPassword));
    const ProgramResult made = ws.run({"compress-encrypt", "@/data"});
    ws.expect_outcome(made, "created encrypted @/data.orv with 5 entries\n", "", {"1:--confirm"});
    fs::rename(ws.w() / "data.orv", ws.w() / "out" / "data.orv");

    const ProgramResult r = ws.run({"extract-here", "@/out/data.orv"});
    ws.expect_outcome(r, "extracted 2 files and 3 directories to @/out\n", "", {"1:--confirm", "0:"});

    expect_same_tree(data, ws.w() / "out" / "data");
    for (const auto& s : stamps) {
        const auto meta = platform::query_metadata(ws.w() / "out" / "data" / s.path);
        ASSERT_TRUE(meta) << s.path;
        EXPECT_EQ(meta->modified_seconds, s.seconds) << s.path;
        EXPECT_EQ(meta->readonly, s.readonly) << s.path;
    }
}

}  // namespace
}  // namespace orvanta::test::e2e
