// Asking through a graphical dialog tool. zenity and kdialog both print the
// entered text followed by one line feed and exit 0, or exit non-zero when the
// dialog is cancelled or closed.
#include <fcntl.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "askpass.hpp"

// The tool is spawned with this process's full environment, so DISPLAY, WAYLAND_DISPLAY and PATH
// reach it unchanged.
extern char** environ;

namespace orvanta::askpass {

namespace {

bool is_set(const char* variable) {
    const char* value = std::getenv(variable);
    // An empty value counts the same as an unset one.
    return value && *value;
}

// The tool's full path from the absolute folders of PATH, or nothing.
std::optional<std::string> find_in_path(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "";
    while (!folders.empty()) {
        const std::size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
        // Empty and relative entries are skipped, so the current directory is never searched;
        // "/usr/bin:bin::/opt" tries only /usr/bin and /opt.
        if (folder.empty() || folder.front() != '/') continue;
        std::string candidate = std::string(folder) + "/" + std::string(name);
        struct stat st {};
        // The candidate must be a regular file this process may execute, so a directory of the
        // same name does not match.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

// Runs the tool with its standard output captured; nothing when it cannot
// start or does not exit with 0.
std::optional<SecretText> run_tool(const std::string& program, std::vector<std::string> args) {
    int ends[2];
    // O_CLOEXEC keeps both original ends out of the tool; only the dup2 copy on its standard
    // output survives the exec.
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Standard input comes from /dev/null and standard error is inherited, so only standard output
    // is captured.
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);

    // args is taken by value, so program becomes argv[0] without touching the caller's list. The
    // char pointers stay valid for as long as args lives.
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawn_error = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);

    // The parent's write end is closed just above, so the read loop reaches end of file once the
    // tool exits. Output is read before waiting, so a full pipe cannot stall the tool.
    SecretText out;
    if (spawn_error == 0) {
        char chunk[256];
        for (;;) {
            const ssize_t n = ::read(ends[0], chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            out.append(chunk, static_cast<std::size_t>(n));
        }
        ::explicit_bzero(chunk, sizeof chunk);
    }
    ::close(ends[0]);
    // A tool that never started has no child to wait for.
    if (spawn_error != 0) return std::nullopt;

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A cancelled or closed dialog, a signal and any non-zero exit all count as no answer.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    // Only the single line feed the tools add is removed, so "secret\n" becomes "secret".
    if (out.size() > 0 && out.data()[out.size() - 1] == '\n') out.drop_last();
    return out;
}

class ZenityPrompter final : public Prompter {
public:
    explicit ZenityPrompter(std::string program) : program_(std::move(program)) {}
    std::optional<SecretText> ask(const std::string& message) override {
        return run_tool(program_, {"--entry", "--hide-text", "--title=Orvanta", "--text=" + message});
    }
    void show_mismatch() override {
        (void)run_tool(program_, {"--error", "--title=Orvanta", "--text=Passwords do not match."});
    }

private:
    std::string program_;
};

class KdialogPrompter final : public Prompter {
public:
    explicit KdialogPrompter(std::string program) : program_(std::move(program)) {}
    std::optional<SecretText> ask(const std::string& message) override {
        return run_tool(program_, {"--title", "Orvanta", "--password", message});
    }
    void show_mismatch() override { (void)run_tool(program_, {"--title", "Orvanta", "--error", "Passwords do not match."}); }

private:
    std::string program_;
};

}  // namespace

std::unique_ptr<Prompter> open_dialog_tool() {
    // Without DISPLAY or WAYLAND_DISPLAY set there is no dialog. When both tools are found, zenity
    // is preferred.
    if (!is_set("DISPLAY") && !is_set("WAYLAND_DISPLAY")) return nullptr;
    if (auto zenity = find_in_path("zenity")) return std::make_unique<ZenityPrompter>(std::move(*zenity));
    if (auto kdialog = find_in_path("kdialog")) return std::make_unique<KdialogPrompter>(std::move(*kdialog));
    return nullptr;
}

}  // namespace orvanta::askpass
