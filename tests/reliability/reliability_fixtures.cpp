#include "reliability_fixtures.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <stdexcept>

#include "orvanta/core/reader.hpp"
#include "orvanta/platform/file.hpp"

extern char** environ;

namespace orvanta::test {

std::string noise(std::size_t size, std::uint32_t seed) {
    std::string out(size, '\0');
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto& c : out) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = static_cast<char>(state);
    }
    return out;
}

const SourceTree& small_tree() {
    static const SourceTree tree = {
        {
            {"docs/a.txt", "alpha\n"},
            {"docs/big.bin", noise(300000, 1)},
            {"docs/empty.txt", ""},
            {"docs/sub/b.txt", "beta\n"},
        },
        {"docs/sub/deeper"},
    };
    return tree;
}

const SourceTree& large_tree() {
    static const SourceTree tree = [] {
        SourceTree t;
        // Noise keeps the codec busy for every byte; text makes long matches.
        for (int i = 0; i < 3; ++i) t.files["data/blob" + std::to_string(i) + ".bin"] = noise(1536 << 10, 10 + i);
        std::string text;
        while (text.size() < (1u << 20)) text += "a line of text that repeats with a number " + std::to_string(text.size()) + "\n";
        t.files["data/text.txt"] = text;
        for (int i = 0; i < 40; ++i) {
            t.files["data/small/f" + std::to_string(i) + ".txt"] = "small file " + std::to_string(i) + "\n" + noise(i * 97, i);
        }
        t.empty_folders.push_back("data/empty");
        return t;
    }();
    return tree;
}

void materialize(const fs::path& root, const SourceTree& tree) {
    for (const auto& [rel, content] : tree.files) {
        fs::create_directories((root / rel).parent_path());
        write_file(root / rel, content);
    }
    for (const auto& rel : tree.empty_folders) fs::create_directories(root / rel);
}

std::optional<core::Manifest> archive_manifest(const fs::path& path) {
    auto file = platform::File::open_read(path);
    if (!file) return std::nullopt;
    auto manifest = core::open_archive(*file);
    if (!manifest) return std::nullopt;
    return std::move(*manifest);
}

bool opens_as_archive(const fs::path& path) { return archive_manifest(path).has_value(); }

bool is_temporary_name(const std::string& name) {
    static const std::regex pattern(R"(\..*\.orvanta-[0-9]+-[0-9]+\.tmp)");
    return std::regex_match(name, pattern);
}

std::vector<std::string> temporary_files(const fs::path& root) {
    std::vector<std::string> found;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (is_temporary_name(it->path().filename().string())) {
            found.push_back(it->path().lexically_relative(root).generic_string());
        }
    }
    return found;
}

void expect_final_files_verified(const fs::path& dest, const SourceTree& tree, const std::string& context,
                                 const std::vector<std::string>& besides) {
    for (auto it = fs::recursive_directory_iterator(dest); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = it->path().lexically_relative(dest).generic_string();
        EXPECT_FALSE(it->is_symlink()) << context << ": link " << rel;
        if (!it->is_regular_file() || is_temporary_name(it->path().filename().string())) continue;
        if (std::ranges::find(besides, rel) != besides.end()) continue;
        const auto expected = tree.files.find(rel);
        if (expected == tree.files.end()) {
            ADD_FAILURE() << context << ": unexpected file " << rel;
            continue;
        }
        // Compared by size first, so a mismatch does not print megabytes.
        const std::string content = read_file(it->path());
        EXPECT_TRUE(content == expected->second)
            << context << ": " << rel << " holds " << content.size() << " bytes that differ from the source's "
            << expected->second.size();
    }
}

void expect_complete(const fs::path& dest, const SourceTree& tree, const std::string& context) {
    for (const auto& [rel, content] : tree.files) {
        ASSERT_TRUE(fs::is_regular_file(dest / rel)) << context << ": missing " << rel;
        EXPECT_TRUE(read_file(dest / rel) == content) << context << ": " << rel << " differs";
    }
    for (const auto& rel : tree.empty_folders) EXPECT_TRUE(fs::is_directory(dest / rel)) << context << ": " << rel;
    EXPECT_EQ(temporary_files(dest), std::vector<std::string>{}) << context;
}

std::map<std::string, std::string> snapshot(const fs::path& root, const fs::path& skip) {
    std::map<std::string, std::string> seen;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (!skip.empty() && it->path() == skip) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string rel = it->path().lexically_relative(root).generic_string();
        if (it->is_symlink()) seen[rel] = "link:" + fs::read_symlink(it->path()).string();
        else if (it->is_directory()) seen[rel] = "dir";
        else seen[rel] = "file:" + read_file(it->path());
    }
    return seen;
}

fs::path shell_with_password(const fs::path& folder, const std::string& password) {
    fs::create_directories(folder);
    const fs::path shell = folder / "orvanta-shell";
    fs::copy_file(shell_program(), shell, fs::copy_options::overwrite_existing);
    const fs::path askpass = folder / "orvanta-askpass";
    write_file(askpass, "#!/bin/sh\nprintf '%s' '" + password + "'\n");
    fs::permissions(askpass, fs::perms::owner_all, fs::perm_options::add);
    return shell;
}

ShellChild::ShellChild(const fs::path& program, const std::vector<std::string>& args, const fs::path& cwd,
                       const std::map<std::string, std::string>& env) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (streams_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (streams_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) {
        const std::string kv(*e);
        if (!env.contains(kv.substr(0, kv.find('=')))) env_strings.push_back(kv);
    }
    for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);

    std::vector<std::string> argv_strings{program.string()};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argv_strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + program.string());
}

ShellChild::~ShellChild() {
    if (!reaped_) (void)kill_now();
}

int ShellChild::kill_now() {
    if (!reaped_) ::kill(pid_, SIGKILL);
    return wait();
}

int ShellChild::wait() {
    if (!reaped_) {
        int raw = 0;
        while (::waitpid(pid_, &raw, 0) < 0) {
        }
        reaped_ = true;
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    return status_;
}

std::string ShellChild::out() const { return read_file(streams_ / "out"); }
std::string ShellChild::err() const { return read_file(streams_ / "err"); }

std::chrono::microseconds time_run(const fs::path& program,
                                   const std::function<std::vector<std::string>()>& before_each, const fs::path& cwd) {
    std::chrono::microseconds shortest = std::chrono::microseconds::max();
    for (int run = 0; run < 2; ++run) {
        const auto args = before_each();
        const auto start = std::chrono::steady_clock::now();
        ShellChild child(program, args, cwd);
        const int status = child.wait();
        const auto took =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        if (status != 0) throw std::runtime_error("undisturbed run failed: " + child.err());
        shortest = std::min(shortest, took);
    }
    return shortest;
}

}  // namespace orvanta::test
