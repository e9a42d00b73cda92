#pragma once
// A scratch place to run orvanta-shell.exe as a user would: a copy of the
// program in a folder of its own beside the fake powershell.exe, and an empty
// working folder W. In texts given to the workspace, "@" stands for W's
// absolute path, and "#" for it in quoted form (backslashes doubled).

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/workspace.hpp"
#include "support/test_support.hpp"

namespace orvanta::test::win_e2e {

namespace fs = std::filesystem;
using e2e::kPassword;
using e2e::kWrongPassword;

// How the fake dialog ends: its exit code, what it writes to standard output
// (bytes, no terminator added) and how many bytes it writes to standard error.
struct Answer {
    int exit_code = 0;
    std::string out{};
    std::size_t err_bytes = 0;
};
[[nodiscard]] inline Answer typed(std::string_view password) { return {0, std::string(password)}; }
inline const Answer kCancelled{2};
inline const Answer kMismatch{3};
inline const Answer kScriptFailed{7};
inline const Answer kEmptyAnswer{0};
inline const Answer kNonUtf8Answer{0, "ab\xff"};

// The fake's record of one start: the confirmation literal in the script.
inline const std::string kConfirming = "$true";
inline const std::string kAsking = "$false";

class Workspace {
public:
    Workspace();

    [[nodiscard]] const fs::path& w() const { return w_; }
    [[nodiscard]] std::string expand(std::string_view text) const;

    void set_answer(Answer answer) { answer_ = std::move(answer); }
    // Takes the fake away: the program must then find no powershell.exe at all.
    void remove_prompt() const;
    // Moves the fake from the program's folder into a folder that is on PATH.
    void move_prompt_to_path();
    // One entry per start of the fake, in order.
    [[nodiscard]] std::vector<std::string> prompt_runs() const;

    // Runs the program copy with the arguments ("@" is W) in W or in cwd below
    // it, with a PATH that holds no programs; checks that the fake found the
    // contract kept and that no password was printed.
    ProgramResult run(const std::vector<std::string>& args, const std::string& cwd = "") const;

    // Exact standard output and standard error ("@" is W); status 1 when an
    // error line is expected and 0 otherwise; the fake started as listed.
    void expect_outcome(const ProgramResult& r, std::string_view out, std::string_view err,
                        const std::vector<std::string>& runs) const;
    // W holds what it held before (a list_tree) and the created paths, nothing else.
    void expect_tree(const std::vector<std::string>& before, const std::vector<std::string>& created) const;

    // Creates files and folders below W: "name/" is a folder, anything else a
    // file holding e2e::Workspace::content_of(name). Parents are made as needed.
    void make(const std::vector<std::string>& items) const;

private:
    TempDir root_;
    fs::path bin_;
    fs::path w_;
    fs::path prompt_dir_;  // where the fake lies, with its control, runs and report files
    Answer answer_ = kCancelled;
};

}  // namespace orvanta::test::win_e2e
