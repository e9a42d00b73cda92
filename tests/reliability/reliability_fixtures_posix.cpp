// The child processes of the reliability tests: orvanta-shell started with
// posix_spawn, killed with SIGKILL and reaped with waitpid.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "reliability_fixtures.hpp"

// The test's own environment, copied into every child's environment.
extern char** environ;

namespace orvanta::test {

// printf '%s' prints the password with no trailing newline. The owner's permission bits are added
// so the script can be executed.
fs::path shell_with_password(const fs::path& folder, const std::string& password) {
    fs::create_directories(folder);
    const fs::path shell = folder / "orvanta-shell";
    fs::copy_file(shell_program(), shell, fs::copy_options::overwrite_existing);
    const fs::path askpass = folder / "orvanta-askpass";
    write_file(askpass, "#!/bin/sh\nprintf '%s' '" + password + "'\n");
    fs::permissions(askpass, fs::perms::owner_all, fs::perm_options::add);
    return shell;
}

// The child reads /dev/null and writes stdout and stderr to fresh 0600 files in streams_. An
// existing variable whose name is in env is dropped and replaced by env's value. The string
// vectors keep the argv and envp pointers valid until posix_spawn returns. argv[0] is the program
// path.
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
    // posix_spawn returns an error number rather than setting errno; on failure no child exists
    // and construction throws.
    if (rc != 0) throw std::runtime_error("cannot start " + program.string());
}

// Kills and reaps a child still running, so no process or zombie outlives the object.
ShellChild::~ShellChild() {
    if (!reaped_) (void)kill_now();
}

// A child that has already exited but is not yet reaped is a zombie that the signal cannot affect,
// so wait() still returns its exit status. This is how a status of 0 shows the run finished before
// the kill.
int ShellChild::kill_now() {
    if (!reaped_) ::kill(pid_, SIGKILL);
    return wait();
}

int ShellChild::wait() {
    if (!reaped_) {
        int raw = 0;
        // Retries until waitpid reports the child, for instance after an interruption by a signal.
        while (::waitpid(pid_, &raw, 0) < 0) {
        }
        reaped_ = true;
        // An ordinary exit yields its code. Any signal, not only SIGKILL, yields -1.
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    return status_;
}

std::string ShellChild::out() const { return read_file(streams_ / "out"); }
std::string ShellChild::err() const { return read_file(streams_ / "err"); }

// shortest starts at the maximum, so the first run's time always replaces it. A nonzero status
// throws with the child's stderr.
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
