/*
 * Sets up a scratch workspace for end-to-end runs and checks their results. The constructor lays
 * out a program folder, the working folder W and an empty folder that serves as PATH. set_prompt
 * writes a fake prompt script that logs each call. run executes the program copy with '@' expanded
 * and then checks that no password was printed. The remaining helpers compare streams, the call
 * log and trees, leaving links out as the writer does.
 */
#include "workspace.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "orvanta/core/reader.hpp"
#include "orvanta/platform/file.hpp"

namespace orvanta::test::e2e {

std::string answer(std::string_view password) {
    // Passwords here hold no single quote, so they need no further escaping.
    return "printf '%s' '" + std::string(password) + "'";
}

// Members are built in declaration order, so root_ exists before the four paths are derived from
// it.
Workspace::Workspace()
    : bin_(root_ / "bin"), w_(root_ / "w"), calls_(root_ / "prompt-calls"), no_programs_(root_ / "no-programs") {
    fs::create_directory(bin_);
    fs::create_directory(w_);
    fs::create_directory(no_programs_);
    // A hard link costs nothing; the program then finds its own folder here,
    // where the fake prompt lies, exactly as with a copy.
    std::error_code ec;
    // When linking fails, a plain copy is made instead; if the copy also fails, copy_file throws.
    fs::create_hard_link(shell_program(), bin_ / "orvanta-shell", ec);
    if (ec) fs::copy_file(shell_program(), bin_ / "orvanta-shell");
}

// Every '@' becomes W's path and nothing else changes, so "@/sales.orv" turns into W's path
// followed by "/sales.orv". There is no way to write a literal '@'.
std::string Workspace::expand(std::string_view text) const {
    std::string out;
    for (char c : text) {
        if (c == '@') {
            out += w_.string();
        } else {
            out += c;
        }
    }
    return out;
}

void Workspace::set_prompt(std::string_view body) const {
    const fs::path fake = bin_ / "orvanta-askpass";
    // The script first appends "$#:$*" to the call log, so a call with --confirm logs
    // "1:--confirm" and a call without arguments logs "0:". It then runs the expanded body, whose
    // output and exit status end the script.
    write_file(fake, "#!/bin/sh\nprintf '%s\\n' \"$#:$*\" >> '" + calls_.string() + "'\n" + expand(body) + "\n");
    // The script must be executable for the program to start it.
    fs::permissions(fake, fs::perms::owner_all);
}

void Workspace::remove_prompt() const { fs::remove(bin_ / "orvanta-askpass"); }

std::vector<std::string> Workspace::prompt_calls() const {
    std::vector<std::string> calls;
    // No log file means the prompt was never called, which gives an empty list.
    if (!fs::exists(calls_)) return calls;
    std::istringstream lines(read_file(calls_));
    for (std::string line; std::getline(lines, line);) calls.push_back(line);
    return calls;
}

ProgramResult Workspace::run(const std::vector<std::string>& args, const std::string& cwd) const {
    std::vector<std::string> expanded;
    for (const auto& arg : args) expanded.push_back(expand(arg));
    RunOptions options;
    // An empty cwd runs the program in W itself.
    options.cwd = w_ / cwd;
    // The prompt must come from the program's own folder, never from the
    // machine: nothing is found through PATH.
    options.env_overrides["PATH"] = no_programs_.string();
    ProgramResult r = run_program(bin_ / "orvanta-shell", expanded, options);
    expect_no_secret(r, {std::string(kPassword), std::string(kWrongPassword)});
    return r;
}

void Workspace::expect_outcome(const ProgramResult& r, std::string_view out, std::string_view err,
                               const std::vector<std::string>& calls) const {
    expect_streams(r, expand(out), expand(err));
    EXPECT_EQ(prompt_calls(), calls);
}

void Workspace::expect_tree(const std::vector<std::string>& before, const std::vector<std::string>& created,
                            const std::vector<std::string>& items) const {
    // The expected listing is the earlier listing plus the created paths, sorted, so a case may
    // list created paths in any order.
    auto expected = before;
    expected.insert(expected.end(), created.begin(), created.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(list_tree(w_), expected);
    for (const auto& item : items) {
        // Folders written as "name/" have no content to check.
        if (!item.ends_with('/')) {
            EXPECT_EQ(read_file(w_ / item), content_of(item)) << item;
        }
    }
}

void Workspace::make(const std::vector<std::string>& items) const {
    for (const auto& item : items) {
        if (item.ends_with('/')) {
            fs::create_directories(w_ / item);
        } else {
            fs::create_directories((w_ / item).parent_path());
            write_file(w_ / item, content_of(item));
        }
    }
}

void expect_no_secret(const ProgramResult& r, const std::vector<std::string>& secrets) {
    for (const auto& secret : secrets) {
        EXPECT_EQ(r.out.find(secret), std::string::npos) << "password on standard output: " << r.out;
        EXPECT_EQ(r.err.find(secret), std::string::npos) << "password on standard error: " << r.err;
    }
}

void expect_streams(const ProgramResult& r, const std::string& out, const std::string& err) {
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, err);
    // An expected error line means exit status 1, and an empty one means status 0.
    EXPECT_EQ(r.exit_code, err.empty() ? 0 : 1);
}

std::vector<std::string> entry_paths(const fs::path& archive, bool* encrypted) {
    std::vector<std::string> paths;
    auto file = platform::File::open_read(archive);
    EXPECT_TRUE(file) << archive;
    // The failure is already recorded, and an empty list comes back. encrypted is written only
    // after the manifest opens.
    if (!file) return paths;
    auto manifest = core::open_archive(*file);
    EXPECT_TRUE(manifest) << archive << ": " << manifest.error().message();
    if (!manifest) return paths;
    for (const auto& entry : manifest->entries) paths.push_back(entry.path);
    if (encrypted) *encrypted = core::is_encrypted(*manifest);
    return paths;
}

namespace {

// Every object below root except links, by relative path. (list_tree names a
// link by what fs::relative makes of it, which follows the link.)
std::vector<std::string> tree_without_links(const fs::path& root) {
    std::vector<std::string> names;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        // The iterator does not descend into linked folders by default, and links are dropped
        // here, so nothing is listed under a link's name.
        if (!it->is_symlink()) names.push_back(it->path().lexically_relative(root).generic_string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

void expect_same_tree(const fs::path& expected, const fs::path& actual) {
    const auto names = tree_without_links(expected);
    // ASSERT stops at a name mismatch, so the per-name checks below run only on matching listings.
    ASSERT_EQ(names, list_tree(actual)) << expected << " against " << actual;
    for (const auto& name : names) {
        const fs::path a = expected / name;
        const fs::path b = actual / name;
        ASSERT_EQ(fs::is_directory(a), fs::is_directory(b)) << name;
        ASSERT_FALSE(fs::is_symlink(b)) << name;
        if (!fs::is_directory(a)) {
            EXPECT_TRUE(read_file(a) == read_file(b)) << name << " differs";
        }
    }
}

TreeCounts count_tree(const fs::path& root) {
    // The root folder counts as a directory. A root holding folder d and file d/f gives 1 file and
    // 2 directories.
    TreeCounts counts{0, fs::is_directory(root) ? 1u : 0u};
    for (const auto& name : tree_without_links(root)) {
        ++(fs::is_directory(root / name) ? counts.directories : counts.files);
    }
    return counts;
}

}  // namespace orvanta::test::e2e
