/*
 * Sets up a temporary tree holding the program and the fake powershell.exe side by side in "bin",
 * an empty working folder W, and two folders that alone make up the program's PATH. Before each
 * start, run writes a control file telling the fake how to answer and what it should see. It then
 * starts the program and afterwards checks the fake's report file and the program's output for
 * passwords. prompt_dir_ records where the fake currently lies, and the control, runs and report
 * files follow it there. set_answer must come before run, which reads answer_ when it writes the
 * control file.
 */
#include "win_workspace.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "fake_powershell/protocol.hpp"
#include "orvanta/platform/text.hpp"

namespace orvanta::test::win_e2e {

namespace protocol = fake_powershell;

namespace {

// A path that cannot be turned into UTF-8 becomes "?", so a mismatch shows up in the compared text
// rather than throwing.
std::string utf8_of(const fs::path& path) { return platform::to_utf8(path).value_or("?"); }

// The inherited variable the fake looks for; not ASCII, so a conversion on the way would show.
const std::string kMarkerName = "ORVANTA_E2E_MARKER";
const std::string kMarkerValue = "inherited \xE2\x9C\x93 \xC3\xA4\xC3\xB6\xC3\xBC";

// A hard link is tried first, and a copy is made only if linking fails; copy_file without an
// error_code throws when it fails, ending the test setup.
void place_program(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_hard_link(from, to, ec);
    if (ec) fs::copy_file(from, to);
}

}  // namespace

// bin_ and w_ are built from root_, so root_ must stay declared before them; the fake starts out
// in the program's own folder.
Workspace::Workspace() : bin_(root_ / "bin"), w_(root_ / "w"), prompt_dir_(bin_) {
    fs::create_directory(bin_);
    fs::create_directory(w_);
    // Stays empty: it is PATH's first entry and holds no programs.
    fs::create_directory(root_ / "no-programs");
    fs::create_directory(root_ / "on-path");
    place_program(ORVANTA_SHELL_PATH, bin_ / "orvanta-shell.exe");
    place_program(ORVANTA_FAKE_POWERSHELL_PATH, bin_ / "powershell.exe");
}

// For example, with W at C:\t\w, "@\x" becomes C:\t\w\x and "#" becomes C:\\t\\w; every '@' and
// '#' is replaced, with no way to escape one.
std::string Workspace::expand(std::string_view text) const {
    std::string out;
    for (char c : text) {
        if (c == '@') {
            out += utf8_of(w_);
        } else if (c == '#') {
            for (char d : utf8_of(w_)) out += d == '\\' ? std::string("\\\\") : std::string(1, d);
        } else {
            out += c;
        }
    }
    return out;
}

void Workspace::remove_prompt() const { fs::remove(prompt_dir_ / "powershell.exe"); }

void Workspace::move_prompt_to_path() {
    // prompt_dir_ changes only after the rename, so a failed rename leaves it pointing at the
    // fake's old place.
    fs::rename(prompt_dir_ / "powershell.exe", root_ / "on-path" / "powershell.exe");
    prompt_dir_ = root_ / "on-path";
}

std::vector<std::string> Workspace::prompt_runs() const {
    std::vector<std::string> runs;
    const fs::path file = prompt_dir_ / protocol::kRunsFile;
    // No runs file means the fake never started, which reads as an empty list.
    if (!fs::exists(file)) return runs;
    std::istringstream lines(read_file(file));
    for (std::string line; std::getline(lines, line);) runs.push_back(line);
    return runs;
}

ProgramResult Workspace::run(const std::vector<std::string>& args, const std::string& cwd) const {
    const fs::path dir = cwd.empty() ? w_ : w_ / cwd;
    // The control file is one "key value" line per setting and is written before the program
    // starts, so the fake finds it when launched.
    std::string control = "exit " + std::to_string(answer_.exit_code) + "\n";
    // The answer travels as hex so that any bytes, such as those of kNonUtf8Answer, survive the
    // line format.
    control += "stdout " + to_hex(std::vector<std::uint8_t>(answer_.out.begin(), answer_.out.end())) + "\n";
    control += "stderr-bytes " + std::to_string(answer_.err_bytes) + "\n";
    control += "cwd " + utf8_of(dir) + "\n";
    control += "env " + kMarkerName + "=" + kMarkerValue + "\n";
    write_file(prompt_dir_ / protocol::kControlFile, control);

    std::vector<std::string> expanded;
    for (const auto& arg : args) expanded.push_back(expand(arg));
    RunOptions options;
    options.cwd = dir;
    // The fake must come from the program's own folder or from this PATH, never
    // from the machine (Wine has a powershell.exe of its own on its PATH).
    options.env_overrides["PATH"] = utf8_of(root_ / "no-programs") + ";" + utf8_of(root_ / "on-path");
    // Set here and named in the control file, so the fake can check that the variable reached it
    // unchanged.
    options.env_overrides[kMarkerName] = kMarkerValue;
    ProgramResult r = run_program(bin_ / "orvanta-shell.exe", expanded, options);

    const fs::path report = prompt_dir_ / protocol::kReportFile;
    // The report is removed after failing, so a later run in the same workspace is not blamed for
    // it.
    if (fs::exists(report)) {
        ADD_FAILURE() << "the password dialog was not started as agreed:\n" << read_file(report);
        fs::remove(report);
    }
    std::vector<std::string> secrets{std::string(kPassword), std::string(kWrongPassword)};
    // Answers shorter than four bytes, such as kEmptyAnswer, are not added to the secrets searched
    // for.
    if (answer_.out.size() >= 4) secrets.push_back(answer_.out);
    e2e::expect_no_secret(r, secrets);
    return r;
}

void Workspace::expect_outcome(const ProgramResult& r, std::string_view out, std::string_view err,
                               const std::vector<std::string>& runs) const {
    // Both expected texts are expanded, so "@" and "#" work in them as in the arguments.
    e2e::expect_streams(r, expand(out), expand(err));
    EXPECT_EQ(prompt_runs(), runs);
}

void Workspace::expect_tree(const std::vector<std::string>& before, const std::vector<std::string>& created) const {
    auto expected = before;
    expected.insert(expected.end(), created.begin(), created.end());
    // before and created are merged and sorted, so the order in which the caller lists them does
    // not matter.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(list_tree(w_), expected);
}

void Workspace::make(const std::vector<std::string>& items) const {
    for (const auto& item : items) {
        // A trailing '/' marks a folder; anything else is written as a file.
        if (item.ends_with('/')) {
            fs::create_directories(w_ / platform::from_utf8(item));
        } else {
            const fs::path file = w_ / platform::from_utf8(item);
            // Parents are created first, so nested names such as "a/b/c.txt" need no separate
            // folder items.
            fs::create_directories(file.parent_path());
            write_file(file, e2e::Workspace::content_of(item));
        }
    }
}

}  // namespace orvanta::test::win_e2e
