#pragma once
// Helpers of the output naming tests, shared by the cases that run everywhere
// and those that need posix names (links, bytes that are not UTF-8).

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "orvanta/shell/output_naming.hpp"
#include "support/test_support.hpp"

namespace orvanta::shell {

namespace fs = std::filesystem;

// Runs a test body with the current directory moved to a folder, for inputs given as relative paths.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const fs::path& dir) : saved_(fs::current_path()) { fs::current_path(dir); }
    ~CurrentDirectory() { fs::current_path(saved_); }
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

private:
    fs::path saved_;
};

// What a case puts into the temporary folder before it runs.
struct Tree {
    std::vector<std::string> files;
    std::vector<std::string> folders;
    void create(const fs::path& root) const {
        for (const auto& f : folders) fs::create_directories(root / f);
        for (const auto& f : files) test::write_file(root / f, "x");
    }
};

// The text of a path as the system spells it: "/" becomes "\\" on Windows.
inline std::string preferred(fs::path path) { return path.make_preferred().string(); }

struct RejectCase {
    std::string name;
    NativePath input;
    std::string message;
};

inline ShellResult<NativePath> single_input(const NativePath& input) { return archive_path_for_inputs({input}); }

// Each input is refused with exactly its message.
inline void expect_rejected(const std::function<ShellResult<NativePath>(const NativePath&)>& choose,
                            const std::vector<RejectCase>& cases) {
    for (const auto& c : cases) {
        const auto result = choose(c.input);
        ASSERT_FALSE(result.has_value()) << c.name << ": " << result->string();
        EXPECT_EQ(result.error().report_line(), c.message) << c.name;
    }
}

}  // namespace orvanta::shell
