#pragma once
// A scratch place to run the built orvanta-shell as a user would: a copy of the
// program in a folder of its own, beside a fake orvanta-askpass that records
// each call and answers as the test tells it, and an empty working folder W.
// In texts given to the workspace, "@" stands for W's absolute path.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_support.hpp"

namespace orvanta::test::e2e {

namespace fs = std::filesystem;

// The password the fake prompt gives by default, and a different one. Neither
// may ever show up in what orvanta-shell prints.
inline constexpr std::string_view kPassword = "Pässwort mit Leerzeichen 42";
inline constexpr std::string_view kWrongPassword = "not the password";

// Fake prompt bodies (sh).
[[nodiscard]] std::string answer(std::string_view password);  // prints it without line terminator
inline constexpr std::string_view kCancelled = "exit 2";
inline constexpr std::string_view kMismatch = "exit 3";
inline constexpr std::string_view kEmptyAnswer = "exit 0";
inline constexpr std::string_view kNonUtf8Answer = "printf 'ab\\377'";

class Workspace {
public:
    Workspace();

    [[nodiscard]] const fs::path& w() const { return w_; }
    [[nodiscard]] std::string expand(std::string_view text) const;

    // Writes the fake orvanta-askpass beside the program copy; body ("@" is W)
    // runs after the call has been recorded.
    void set_prompt(std::string_view body) const;
    void remove_prompt() const;
    // One line per call: the argument count, a colon and the arguments ("1:--confirm").
    [[nodiscard]] std::vector<std::string> prompt_calls() const;

    // Runs the program copy with the arguments ("@" is W) in W or in cwd below
    // it, with a PATH that holds no programs, and checks that no password was printed.
    ProgramResult run(const std::vector<std::string>& args, const std::string& cwd = "") const;

    // The run's standard output and standard error match exactly ("@" is W),
    // its status is 1 when an error line is expected and 0 otherwise, and the
    // prompt was called as listed.
    void expect_outcome(const ProgramResult& r, std::string_view out, std::string_view err,
                        const std::vector<std::string>& calls) const;
    // W holds exactly what it held before (a list_tree) and created: no
    // archive after a failure, no temporary file. The files that make(items)
    // wrote keep their content.
    void expect_tree(const std::vector<std::string>& before, const std::vector<std::string>& created,
                     const std::vector<std::string>& items) const;

    // Creates files and folders below W: "name/" is a folder, anything else a
    // file whose content is content_of(name). Parents are made as needed.
    void make(const std::vector<std::string>& items) const;
    [[nodiscard]] static std::string content_of(std::string_view item) { return "content of " + std::string(item); }

private:
    TempDir root_;
    fs::path bin_;
    fs::path w_;
    fs::path calls_;
    fs::path no_programs_;
};

// None of the secrets shows up in either stream of the run.
void expect_no_secret(const ProgramResult& r, const std::vector<std::string>& secrets);
// The streams match exactly; the status is 1 when an error line is expected, else 0.
void expect_streams(const ProgramResult& r, const std::string& out, const std::string& err);

// Entry paths of an archive, in manifest order; fails the test when it does not open.
[[nodiscard]] std::vector<std::string> entry_paths(const fs::path& archive, bool* encrypted = nullptr);

// Both trees hold the same names, the same kinds and byte-identical files;
// links below expected are left out, as the writer skips them.
void expect_same_tree(const fs::path& expected, const fs::path& actual);

// Entries counted as the writer and extraction count them: root (a folder)
// and everything below it, links left out.
struct TreeCounts {
    std::size_t files = 0;
    std::size_t directories = 0;
};
[[nodiscard]] TreeCounts count_tree(const fs::path& root);

}  // namespace orvanta::test::e2e
