#pragma once
// Source trees with known content, the checks that every reliability test
// makes after a failure, a crash or a race (no archive that opens unless it is
// whole, no temporary file under a final name, nothing changed outside the
// destination), and child processes of orvanta-shell that a test can kill.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "orvanta/core/format/manifest.hpp"
#include "support/test_support.hpp"

namespace orvanta::test {

// Files (relative path with "/" -> content) and folders without files.
struct SourceTree {
    std::map<std::string, std::string> files;
    std::vector<std::string> empty_folders;
};

// Deterministic bytes that compress poorly.
[[nodiscard]] std::string noise(std::size_t size, std::uint32_t seed);

// docs/ with a short text, an empty file, a file larger than the writers'
// 128 KiB buffers (so a write can fail in the middle of it), a subfolder and
// an empty folder. Compressed as the one input root/"docs".
[[nodiscard]] const SourceTree& small_tree();
// data/ with several megabytes in a few large files and many small ones, so
// that a process killed at a random moment is usually in the middle of work.
[[nodiscard]] const SourceTree& large_tree();

void materialize(const fs::path& root, const SourceTree& tree);

// The archive at path opens (header, footer, manifest checksum, manifest).
[[nodiscard]] bool opens_as_archive(const fs::path& path);
// Opens it and reads its manifest; nothing when it does not open.
[[nodiscard]] std::optional<core::Manifest> archive_manifest(const fs::path& path);

// A name an extraction gives its temporary files: ".<name>.orvanta-<pid>-<n>.tmp".
[[nodiscard]] bool is_temporary_name(const std::string& name);
// Relative paths of every temporary file below root.
[[nodiscard]] std::vector<std::string> temporary_files(const fs::path& root);

// Every regular file below dest that does not carry a temporary name holds
// exactly the content of tree's file at the same relative path (from the
// tree's root, e.g. "docs/a.txt"), apart from the files named in besides (the
// archive itself, when it lies in the destination). Failures are reported
// with context.
void expect_final_files_verified(const fs::path& dest, const SourceTree& tree, const std::string& context,
                                 const std::vector<std::string>& besides = {});
// dest holds every file and folder of tree, each file with its content.
void expect_complete(const fs::path& dest, const SourceTree& tree, const std::string& context);

// Every object below root (links not followed) with its kind and content,
// leaving out the subtree skip.
[[nodiscard]] std::map<std::string, std::string> snapshot(const fs::path& root, const fs::path& skip = {});

// A copy of orvanta-shell in folder, with a fake orvanta-askpass beside it
// that answers every prompt with password. Returns the copy's path.
[[nodiscard]] fs::path shell_with_password(const fs::path& folder, const std::string& password);

// A running orvanta-shell whose output goes to files in a folder of its own.
class ShellChild {
public:
    // Starts program with args (argv[1] on) in cwd; env entries are added.
    ShellChild(const fs::path& program, const std::vector<std::string>& args, const fs::path& cwd,
               const std::map<std::string, std::string>& env = {});
    ShellChild(const ShellChild&) = delete;
    ShellChild& operator=(const ShellChild&) = delete;
    ~ShellChild();

    // Sends SIGKILL (if it still runs) and reaps it. Returns what wait()
    // returns: -1 when the signal ended it, else the status it exited with.
    int kill_now();
    // Waits for the end; the exit status, or -1 when a signal ended it.
    int wait();
    [[nodiscard]] std::string out() const;
    [[nodiscard]] std::string err() const;

private:
    pid_t pid_ = -1;
    int status_ = -1;
    bool reaped_ = false;
    TempDir streams_;
};

// How long an undisturbed run of the command takes, so that kill points can
// be spread over it: the shorter of two runs, since the first one also pays
// for loading the program and warming the caches. Each run must succeed;
// before_each prepares it (removes the first run's output, for instance).
[[nodiscard]] std::chrono::microseconds time_run(const fs::path& program,
                                                 const std::function<std::vector<std::string>()>& before_each,
                                                 const fs::path& cwd);

}  // namespace orvanta::test
