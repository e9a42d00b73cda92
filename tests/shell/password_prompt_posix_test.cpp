// The whole password exchange: a copy of a program that calls ask_password,
// started beside (or away from) fake orvanta-askpass scripts.
#include <gtest/gtest.h>

#include "programs.hpp"
#include "support/test_support.hpp"

namespace orvanta::shell {
namespace {

namespace fs = std::filesystem;
using test::ProgramResult;
using test::RunOptions;
using test::TempDir;

// A folder with a copy of the probe program (which calls ask_password) and,
// beside it or elsewhere, fake prompt programs written as shell scripts.
class FakePrompt : public ::testing::Test {
protected:
    // The probe is copied into dir/bin so its own folder is a place where a fake can be put.
    void SetUp() override {
        fs::create_directory(dir / "bin");
        fs::copy_file(test::built_password_probe(), probe());
    }

    fs::path probe() const { return dir / "bin" / "probe"; }

    // Writes an executable orvanta-askpass into folder with body after the shebang line.
    void write_fake(const fs::path& folder, std::string_view body, bool executable = true) const {
        fs::create_directories(folder);
        test::write_file(folder / "orvanta-askpass", "#!/bin/sh\n" + std::string(body) + "\n");
        fs::permissions(folder / "orvanta-askpass", executable ? fs::perms::owner_all : fs::perms::owner_read);
    }

    // Runs the probe with PATH set to search_path (system folders for the fake's tools come first).
    ProgramResult ask(bool confirm, const std::string& search_path = "/usr/bin:/bin",
                      std::optional<fs::path> cwd = std::nullopt) const {
        RunOptions options;
        // PATH is replaced, not extended; the default keeps /usr/bin and /bin so the fakes can run
        // head, tr and cat.
        options.env_overrides["PATH"] = search_path;
        // An empty cwd keeps the test's own working directory.
        options.cwd = std::move(cwd);
        return test::run_program(probe(), confirm ? std::vector<std::string>{"confirm"} : std::vector<std::string>{},
                                 options);
    }

    TempDir dir;
};

// The probe is expected to exit 0 when err is empty and 1 otherwise.
struct FakeCase {
    std::string name;
    std::string body;
    bool confirm;
    std::string out;
    std::string err;
};

// Exit 0 with output returns that output unchanged, trailing blanks included. Any other exit or a
// signal reads as cancelled and discards what was printed. Exit 0 with no output is refused as
// empty, and output that is not UTF-8 is refused with the start index of the bad sequence. The
// fake gets no argument in single mode, only "--confirm" when confirming, and an empty standard
// input.
TEST_F(FakePrompt, ExitCodeAndOutputReachTheCaller) {
    // 1048576 zero bytes from head, turned by tr into the letter that follows, give 1 << 20 bytes
    // of that letter.
    const std::string mebibyte = "head -c 1048576 /dev/zero | tr '\\0' ";
    const std::vector<FakeCase> cases = {
        {"non-ASCII with trailing blanks", "printf 'p\\303\\244ssword  '", false, "p\xc3\xa4ssword  ", ""},
        {"cancelled", "exit 2", false, "", "password prompt was cancelled\n"},
        {"mismatch", "exit 3", true, "", "password prompt was cancelled\n"},
        {"other failure with output", "printf secret; exit 7", false, "", "password prompt was cancelled\n"},
        {"ended by a signal", "printf secret; kill -9 $$", false, "", "password prompt was cancelled\n"},
        {"empty", "exit 0", false, "", "password must not be empty\n"},
        {"invalid byte", "printf '\\377'", false, "",
         "password prompt returned non-UTF-8: invalid utf-8 sequence of 1 bytes from index 0\n"},
        {"truncated sequence", "printf 'ab\\342\\202'", false, "",
         "password prompt returned non-UTF-8: incomplete utf-8 byte sequence from index 2\n"},
        {"no argument in single mode", "printf '%s:%s' $# \"$*\"", false, "0:", ""},
        {"--confirm in confirmation mode", "printf '%s:%s' $# \"$*\"", true, "1:--confirm", ""},
        {"standard input is empty", "cat; printf done", false, "done", ""},
        // Standard error fills first: a prompt read one pipe after the other would hang here.
        {"a mebibyte on each pipe", mebibyte + "e >&2; " + mebibyte + "o", false, std::string(1 << 20, 'o'), ""},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same fake beside the probe.
        write_fake(dir / "bin", c.body);
        const ProgramResult r = ask(c.confirm);
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.exit_code, c.err.empty() ? 0 : 1) << c.name;
    }
}

struct SearchCase {
    std::string name;
    std::vector<std::pair<std::string, std::string>> fakes;  // folder below dir, the output it prints
    std::string search_path;                                 // "@" stands for dir
    std::string out;
    std::string err;
};

// The probe's own folder is searched first, then PATH entries in order. In the last case the
// working directory is scratch/cwd, which holds a fake, and so does its folder rel; the empty
// entry, "." and "rel" must not reach either, so the result is not found.
TEST_F(FakePrompt, SearchesOwnFolderThenPathNeverTheCurrentDirectory) {
    const std::string not_found = "failed to show password prompt: program not found\n";
    const std::vector<SearchCase> cases = {
        {"own folder", {{"bin", "own"}}, "/usr/bin:/bin", "own", ""},
        {"own folder before PATH", {{"bin", "own"}, {"p", "path"}}, "@/p:/usr/bin:/bin", "own", ""},
        {"PATH in order", {{"p", "first"}, {"q", "second"}}, "/usr/bin:@/p:@/q", "first", ""},
        {"nowhere", {}, "/usr/bin:/bin", "", not_found},
        {"PATH empty", {}, "", "", not_found},
        {"only in the current directory", {{"cwd", "cwd"}, {"cwd/rel", "rel"}}, "/usr/bin::.:rel:/bin", "", not_found},
    };
    for (const auto& c : cases) {
        TempDir scratch;
        // Removes the fake left by the previous case, so each case sees only its own fakes.
        fs::remove(dir / "bin" / "orvanta-askpass");
        for (const auto& [folder, out] : c.fakes) {
            // Only "bin" is beside the probe; every other folder goes into this case's scratch
            // folder.
            const fs::path target = folder == "bin" ? dir / "bin" : scratch / folder;
            write_fake(target, "printf " + out);
        }
        // Created in every case because it is the probe's working directory.
        fs::create_directories(scratch / "cwd");
        std::string search_path = c.search_path;
        // Each "@" is replaced by the scratch folder's absolute path.
        for (auto at = search_path.find('@'); at != std::string::npos; at = search_path.find('@'))
            search_path.replace(at, 1, scratch.path().string());
        const ProgramResult r = ask(false, search_path, scratch / "cwd");
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.exit_code, c.err.empty() ? 0 : 1) << c.name;
    }
}

// A fake that cannot be run beside the probe is skipped and the search goes on to PATH.
TEST_F(FakePrompt, NonExecutableFileIsPassedOver) {
    write_fake(dir / "bin", "printf own", false);
    write_fake(dir / "p", "printf path");
    const ProgramResult r = ask(false, "/usr/bin:/bin:" + (dir / "p").string());
    EXPECT_EQ(r.out, "path");
    EXPECT_EQ(r.exit_code, 0);
}

// An executable file that is not a program makes the start fail; the system's error text and
// number are reported, with status 1.
TEST_F(FakePrompt, ProgramThatCannotStart) {
    test::write_file(dir / "bin" / "orvanta-askpass", "not a program\n");
    fs::permissions(dir / "bin" / "orvanta-askpass", fs::perms::owner_all);
    const ProgramResult r = ask(false);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "failed to show password prompt: Exec format error (os error 8)\n");
    EXPECT_EQ(r.exit_code, 1);
}

}  // namespace
}  // namespace orvanta::shell
