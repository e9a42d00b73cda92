// Every command word of orvanta-shell.exe run as a program: standard output,
// standard error and the exit status compared exactly, the starts of the
// password dialog recorded by the fake, and W afterwards holding exactly what
// it should.
#include <gtest/gtest.h>

#include <utility>

#include "orvanta/core/writer.hpp"
#include "win_workspace.hpp"

namespace orvanta::test::win_e2e {
namespace {

enum class Kind {
    Plain,      // docs\, docs\a.txt, b.txt
    Encrypted,  // the same, under kPassword
    NoMagic,    // long enough, but not an archive
};

// NoMagic writes 200 bytes of 'x' with no archive structure. The other kinds build docs/a.txt and
// b.txt in a TempDir, using Workspace::content_of, and archive both inputs; Encrypted also adds
// kPassword.
void make_archive(const fs::path& path, Kind kind) {
    // Returning a void call is allowed, so the NoMagic case ends here.
    if (kind == Kind::NoMagic) return write_file(path, std::string(200, 'x'));
    TempDir source;
    fs::create_directory(source / "docs");
    write_file(source / "docs" / "a.txt", e2e::Workspace::content_of("a.txt"));
    write_file(source / "b.txt", e2e::Workspace::content_of("b.txt"));
    core::WriteOptions options;
    if (kind == Kind::Encrypted) options.password = core::SecretBytes(kPassword);
    auto written = core::create_archive(path, {source / "docs", source / "b.txt"}, std::move(options));
    // ASSERT_TRUE returns only from make_archive, so after a failure the case goes on with
    // whatever was written.
    ASSERT_TRUE(written) << written.error().message();
}

// One table row. Every field has a default, so designated initializers name only what a case
// needs.
struct Case {
    std::string name{};
    std::vector<std::string> args{};                       // the whole command line after the program
    std::vector<std::string> before{};                     // made below W first (Workspace::make)
    std::vector<std::pair<std::string, Kind>> archives{};  // and these archives below W
    Answer answer = kCancelled;                            // how the fake dialog ends
    std::string out{};                                     // exact; "@" is W
    std::string err{};                                     // exact; status 1 when set, else 0
    std::vector<std::string> runs{};                       // expected starts of the dialog
    std::vector<std::string> created{};                    // every new path below W afterwards
    std::string archive{};                                 // a created archive to look into
    std::vector<std::string> entries{};                    // its entry paths in order
    std::string cwd{};                                     // below W
};

// Each case gets a fresh Workspace, which it fills and gives the fake dialog's answer. Then it
// lists the tree, runs the shell once, checks output, status and dialog starts, and checks that
// the tree gained exactly the created paths.
void run_case(const Case& c) {
    SCOPED_TRACE(c.name);
    Workspace ws;
    ws.make(c.before);
    for (const auto& [name, kind] : c.archives) make_archive(ws.w() / name, kind);
    ws.set_answer(c.answer);
    // Listed before the run so expect_tree can compare the tree afterwards against it.
    const auto before = list_tree(ws.w());

    const ProgramResult r = ws.run(c.args, c.cwd);

    ws.expect_outcome(r, c.out, c.err, c.runs);
    ws.expect_tree(before, c.created);
    // Only files named a.txt or b.txt have known contents. Other created paths are checked just
    // for being present, through expect_tree.
    for (const auto& path : c.created) {
        const std::string name = fs::path(path).filename().string();
        if (name == "a.txt" || name == "b.txt") {
            EXPECT_EQ(read_file(ws.w() / path), e2e::Workspace::content_of(name)) << path;
        }
    }
    if (!c.archive.empty()) {
        bool encrypted = false;
        EXPECT_EQ(e2e::entry_paths(ws.w() / c.archive, &encrypted), c.entries);
        // An archive must be encrypted exactly when the command word was compress-encrypt; every
        // case that names an archive also has args.
        EXPECT_EQ(encrypted, c.args.front() == "compress-encrypt");
    }
}

// Shared prefix for extracting Plain or Encrypted archives: docs/a.txt and b.txt are the 2 files,
// and docs is the 1 directory.
const std::string kTwoAndOne = "extracted 2 files and 1 directories to ";
const std::string kCancelledLine = "password prompt was cancelled\n";
const std::string kWrongLine = "invalid password or corrupted encrypted data\n";
const std::vector<std::string> kConfirmedOnce{kConfirming};
const std::vector<std::string> kAskedOnce{kAsking};

// Created paths when an archive is extracted into folder; "sales" gives sales, sales/docs,
// sales/docs/a.txt and sales/b.txt.
std::vector<std::string> content_in(const std::string& folder) {
    return {folder, folder + "/docs", folder + "/docs/a.txt", folder + "/b.txt"};
}

TEST(WinCommands, DispatchAndCompress) {
    // Argument errors fail before any dialog, even for compress-encrypt with a password ready, so
    // runs stays empty. A single input names the archive after itself and gets " (1)" when that
    // name is taken. Several inputs give archive.orv in the first input's folder. A relative input
    // keeps the printed path relative to cwd, and a duplicate or climbing path creates nothing.
    const std::vector<Case> cases = {
        {.name = "no command word", .err = "expected a shell command\n"},
        {.name = "a word in another case", .args = {"Compress", "x"}, .err = "unsupported shell command `Compress`\n"},
        {.name = "an empty word", .args = {""}, .err = "unsupported shell command ``\n"},
        {.name = "an option", .args = {"--help"}, .err = "unsupported shell command `--help`\n"},
        {.name = "extract-here alone", .args = {"extract-here"}, .err = "expected archive path\n"},
        {.name = "extract-to-folder alone", .args = {"extract-to-folder"}, .err = "expected archive path\n"},
        {.name = "compress alone", .args = {"compress"}, .err = "at least one path is required\n"},
        {.name = "compress-encrypt alone: no dialog",
         .args = {"compress-encrypt"},
         .answer = typed(kPassword),
         .err = "at least one path is required\n"},
        {.name = "one file",
         .args = {"compress", "@\\report.txt"},
         .before = {"report.txt"},
         .out = "created @\\report.orv with 1 entries\n",
         .created = {"report.orv"},
         .archive = "report.orv",
         .entries = {"report.txt"}},
        {.name = "the name is taken",
         .args = {"compress", "@\\report.txt"},
         .before = {"report.txt", "report.orv"},
         .out = "created @\\report (1).orv with 1 entries\n",
         .created = {"report (1).orv"},
         .archive = "report (1).orv",
         .entries = {"report.txt"}},
        {.name = "a folder with two files",
         .args = {"compress", "@\\docs"},
         .before = {"docs/b.txt", "docs/a.txt"},
         .out = "created @\\docs.orv with 3 entries\n",
         .created = {"docs.orv"},
         .archive = "docs.orv",
         .entries = {"docs", "docs/a.txt", "docs/b.txt"}},
        {.name = "two inputs in different folders",
         .args = {"compress", "@\\a\\x.txt", "@\\b\\y.txt"},
         .before = {"a/x.txt", "b/y.txt"},
         .out = "created @\\a\\archive.orv with 2 entries\n",
         .created = {"a/archive.orv"},
         .archive = "a/archive.orv",
         .entries = {"x.txt", "y.txt"}},
        {.name = "a relative input in a subfolder",
         .args = {"compress", "report.txt"},
         .before = {"sub/report.txt"},
         .out = "created report.orv with 1 entries\n",
         .created = {"sub/report.orv"},
         .archive = "sub/report.orv",
         .entries = {"report.txt"},
         .cwd = "sub"},
        {.name = "the same path twice",
         .args = {"compress", "@\\report.txt", "@\\report.txt"},
         .before = {"report.txt"},
         .err = "duplicate archive entry path `report.txt`\n"},
        {.name = "a relative input that climbs out",
         .args = {"compress", "..\\report.txt"},
         .before = {"report.txt", "sub/"},
         .err = "unsafe archive path `..\\report.txt`\n",
         .cwd = "sub"},
    };
    // Each case runs in its own Workspace, so cases cannot see each other's files.
    for (const auto& c : cases) run_case(c);
}

// Every way the dialog can end, for the confirming start of compress-encrypt.
TEST(WinCommands, CompressEncryptDialogOutcomes) {
    // Every case built here compresses report.txt with compress-encrypt and expects one confirming
    // dialog start. An empty err marks success, which adds the expected output, the archive and
    // its single entry.
    auto with = [](std::string name, Answer answer, std::string err) {
        Case c{.name = std::move(name),
               .args = {"compress-encrypt", "@\\report.txt"},
               .before = {"report.txt"},
               .answer = std::move(answer),
               .err = std::move(err),
               .runs = kConfirmedOnce};
        if (c.err.empty()) {
            c.out = "created encrypted @\\report.orv with 1 entries\n";
            c.created = {"report.orv"};
            c.archive = "report.orv";
            c.entries = {"report.txt"};
        }
        return c;
    };
    // Cancellation, differing entries, other script failures, and a failed run that still printed
    // a password all give the same cancelled line and create nothing.
    const std::vector<Case> cases = {
        with("a password", typed(kPassword), ""),
        // More than a pipe holds, written before the password: both pipes are drained together.
        with("a password after much on standard error", {0, std::string(kPassword), 1 << 20}, ""),
        with("cancelled (exit 2)", kCancelled, kCancelledLine),
        with("entries differ (exit 3)", kMismatch, kCancelledLine),
        with("the script failed otherwise (exit 7)", kScriptFailed, kCancelledLine),
        with("output of a failed run is ignored", {2, std::string(kPassword)}, kCancelledLine),
        with("output that is not UTF-8", kNonUtf8Answer,
             "password prompt returned non-UTF-8: invalid utf-8 sequence of 1 bytes from index 2\n"),
        with("empty output", kEmptyAnswer, "password must not be empty\n"),
    };
    for (const auto& c : cases) run_case(c);
}

TEST(WinCommands, ExtractToFolder) {
    // A plain archive extracts with no dialog. The folder is named from the archive without its
    // extension, with " (1)" added when the name is taken, and only the first archive path is
    // used. An encrypted archive asks once, and a file without the archive magic fails before any
    // dialog even though a password is ready.
    const std::vector<Case> cases = {
        {.name = "plain: no dialog",
         .args = {"extract-to-folder", "@\\sales.orv"},
         .archives = {{"sales.orv", Kind::Plain}},
         .out = kTwoAndOne + "@\\sales\n",
         .created = content_in("sales")},
        {.name = "beside an existing folder",
         .args = {"extract-to-folder", "@\\sales.orv"},
         .before = {"sales/"},
         .archives = {{"sales.orv", Kind::Plain}},
         .out = kTwoAndOne + "@\\sales (1)\n",
         .created = content_in("sales (1)")},
        {.name = "two archive paths: only the first",
         .args = {"extract-to-folder", "@\\sales.orv", "@\\other.orv"},
         .archives = {{"sales.orv", Kind::Plain}, {"other.orv", Kind::Plain}},
         .out = kTwoAndOne + "@\\sales\n",
         .created = content_in("sales")},
        {.name = "encrypted",
         .args = {"extract-to-folder", "@\\sales.orv"},
         .archives = {{"sales.orv", Kind::Encrypted}},
         .answer = typed(kPassword),
         .out = kTwoAndOne + "@\\sales\n",
         .runs = kAskedOnce,
         .created = content_in("sales")},
        // The folder is made before the password is checked, and stays, empty.
        {.name = "wrong password",
         .args = {"extract-to-folder", "@\\sales.orv"},
         .archives = {{"sales.orv", Kind::Encrypted}},
         .answer = typed(kWrongPassword),
         .err = kWrongLine,
         .runs = kAskedOnce,
         .created = {"sales"}},
        {.name = "cancelled: no folder",
         .args = {"extract-to-folder", "@\\sales.orv"},
         .archives = {{"sales.orv", Kind::Encrypted}},
         .err = kCancelledLine,
         .runs = kAskedOnce},
        {.name = "script failed otherwise",
         .args = {"extract-to-folder", "@\\sales.orv"},
         .archives = {{"sales.orv", Kind::Encrypted}},
         .answer = kScriptFailed,
         .err = kCancelledLine,
         .runs = kAskedOnce},
        {.name = "empty output",
         .args = {"extract-to-folder", "@\\sales.orv"},
         .archives = {{"sales.orv", Kind::Encrypted}},
         .answer = kEmptyAnswer,
         .err = "password must not be empty\n",
         .runs = kAskedOnce},
        {.name = "output that is not UTF-8",
         .args = {"extract-to-folder", "@\\sales.orv"},
         .archives = {{"sales.orv", Kind::Encrypted}},
         .answer = kNonUtf8Answer,
         .err = "password prompt returned non-UTF-8: invalid utf-8 sequence of 1 bytes from index 2\n",
         .runs = kAskedOnce},
        {.name = "not an archive: no dialog",
         .args = {"extract-to-folder", "@\\notes.orv"},
         .archives = {{"notes.orv", Kind::NoMagic}},
         .answer = typed(kPassword),
         .err = "invalid archive magic\n"},
    };
    for (const auto& c : cases) run_case(c);
}

TEST(WinCommands, ExtractHere) {
    const std::vector<std::string> in_w{"docs", "docs/a.txt", "b.txt"};
    // Entries land beside the archive. The printed folder follows the archive path as given: "@"
    // for the absolute path and "." for a bare name. A wrong password or a cancel leaves nothing
    // behind.
    const std::vector<Case> cases = {
        {.name = "plain, absolute path",
         .args = {"extract-here", "@\\sales.orv"},
         .archives = {{"sales.orv", Kind::Plain}},
         .out = kTwoAndOne + "@\n",
         .created = in_w},
        {.name = "bare name",
         .args = {"extract-here", "a.orv"},
         .archives = {{"a.orv", Kind::Plain}},
         .out = kTwoAndOne + ".\n",
         .created = in_w},
        {.name = "encrypted",
         .args = {"extract-here", "@\\sales.orv"},
         .archives = {{"sales.orv", Kind::Encrypted}},
         .answer = typed(kPassword),
         .out = kTwoAndOne + "@\n",
         .runs = kAskedOnce,
         .created = in_w},
        {.name = "wrong password",
         .args = {"extract-here", "@\\sales.orv"},
         .archives = {{"sales.orv", Kind::Encrypted}},
         .answer = typed(kWrongPassword),
         .err = kWrongLine,
         .runs = kAskedOnce},
        {.name = "cancelled",
         .args = {"extract-here", "@\\sales.orv"},
         .archives = {{"sales.orv", Kind::Encrypted}},
         .answer = kMismatch,
         .err = kCancelledLine,
         .runs = kAskedOnce},
        // Entries before the existing one stay in place; the existing file keeps its content.
        {.name = "an existing file at a target",
         .args = {"extract-here", "@\\sales.orv"},
         .before = {"b.txt"},
         .archives = {{"sales.orv", Kind::Plain}},
         .err = "output path already exists: \"#\\\\b.txt\"\n",
         .created = {"docs", "docs/a.txt"}},
    };
    for (const auto& c : cases) run_case(c);
}

// Where powershell.exe is looked for: beside the program (every test above),
// then the system folders (Wine has none there), then PATH; never the current
// directory. Not found, the dialog cannot be shown and nothing is created.
TEST(WinCommands, DialogProgramSearch) {
    // Where the fake powershell.exe is put for each case.
    enum class Where { Nowhere, CurrentDirectory, OnPath };
    const std::string not_found = "failed to show password prompt: program not found\n";
    const struct {
        std::string name;
        Where where;
        std::vector<std::string> args;
        std::string out;
        std::string err;
        std::vector<std::string> runs;
        std::vector<std::string> created;
    } cases[] = {
        {"compress-encrypt, nowhere", Where::Nowhere, {"compress-encrypt", "@\\report.txt"}, "", not_found, {}, {}},
        {"extract-to-folder, nowhere", Where::Nowhere, {"extract-to-folder", "@\\sales.orv"}, "", not_found, {}, {}},
        {"only in the current directory", Where::CurrentDirectory, {"compress-encrypt", "@\\report.txt"}, "",
         not_found, {}, {}},
        {"on PATH", Where::OnPath, {"compress-encrypt", "@\\report.txt"},
         "created encrypted @\\report.orv with 1 entries\n", "", {kConfirming}, {"report.orv"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace ws;
        ws.make({"report.txt"});
        // Every case has report.txt, an encrypted sales.orv and a typed password, so only where
        // the fake is found changes the result.
        make_archive(ws.w() / "sales.orv", Kind::Encrypted);
        ws.set_answer(typed(kPassword));
        // move_prompt_to_path makes the fake reachable through PATH. Otherwise remove_prompt
        // removes it, with a copy first placed in the tree for the current-directory case.
        if (c.where == Where::OnPath) {
            ws.move_prompt_to_path();
        } else {
            // Copied from the build's fake, so the copy exists even though remove_prompt runs
            // next.
            if (c.where == Where::CurrentDirectory) fs::copy_file(ORVANTA_FAKE_POWERSHELL_PATH, ws.w() / "powershell.exe");
            ws.remove_prompt();
        }
        // Listed after the copy, so the copied powershell.exe does not count as created.
        const auto before = list_tree(ws.w());
        const ProgramResult r = ws.run(c.args);
        ws.expect_outcome(r, c.out, c.err, c.runs);
        // A fake started from W would have left its record of the run there.
        ws.expect_tree(before, c.created);
    }
}

}  // namespace
}  // namespace orvanta::test::win_e2e
