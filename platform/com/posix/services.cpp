#include "orvanta/com/services.hpp"

#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "orvanta/com/command_line.hpp"
#include "orvanta/com/runtime_test_access.hpp"

extern "C" char** environ;

namespace orvanta::com {

namespace {

constexpr LANGID german_germany = 0x0407;
constexpr LANGID english_united_states = 0x0409;

// Released when the spawn attributes go out of scope.
class SpawnSettings {
public:
    SpawnSettings() {
        attr_ok_ = ::posix_spawnattr_init(&attr_) == 0;
        actions_ok_ = ::posix_spawn_file_actions_init(&actions_) == 0;
    }
    ~SpawnSettings() {
        if (attr_ok_) ::posix_spawnattr_destroy(&attr_);
        if (actions_ok_) ::posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    // Only the standard streams are passed on, with a clean signal state, as a
    // newly created Windows process gets nothing else of its creator.
    bool prepare() {
        if (!attr_ok_ || !actions_ok_) return false;
        sigset_t none;
        sigset_t all;
        ::sigemptyset(&none);
        ::sigfillset(&all);
        return ::posix_spawnattr_setsigmask(&attr_, &none) == 0 && ::posix_spawnattr_setsigdefault(&attr_, &all) == 0 &&
               ::posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0 &&
               ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3) == 0;
    }
    const posix_spawnattr_t* attr() const { return &attr_; }
    const posix_spawn_file_actions_t* actions() const { return &actions_; }

private:
    posix_spawnattr_t attr_{};
    posix_spawn_file_actions_t actions_{};
    bool attr_ok_ = false;
    bool actions_ok_ = false;
};

// An exited child stays listed until its parent collects it; collecting it in
// the background is what closing the process handle amounts to here. Invoke
// itself never waits.
void collect_when_exited(pid_t pid) {
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // Without a thread the child is collected when the host ends; the start
        // itself has succeeded.
    }
}

}  // namespace

std::optional<std::filesystem::path> module_file_name(HINSTANCE module) {
    Dl_info info{};
    if (module == nullptr || ::dladdr(module, &info) == 0 || info.dli_fname == nullptr || *info.dli_fname == '\0') {
        return std::nullopt;
    }
    std::error_code ec;
    auto path = std::filesystem::absolute(info.dli_fname, ec);
    if (ec) return std::nullopt;
    return path;
}

std::optional<std::filesystem::path> host_executable_path() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || path.empty()) return std::nullopt;
    return path;
}

std::filesystem::path shell_program_file_name() { return "orvanta-shell"; }

LANGID user_interface_language() {
    // The locale variables in the order of their precedence; an empty one counts
    // as unset, as for the C library's own locale choice.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') continue;
        return std::string_view(value).starts_with("de") ? german_germany : english_united_states;
    }
    return english_united_states;
}

WideString path_text(const std::filesystem::path& path) { return from_utf8_lossy(path.native()); }

bool start_detached(const std::filesystem::path& program, WideStringView command_line) {
    const auto wide_args = split_command_line(command_line);
    if (wide_args.empty()) return false;
    std::vector<std::string> args;
    args.reserve(wide_args.size());
    for (const auto& arg : wide_args) args.push_back(to_utf8_lossy(arg));
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    SpawnSettings settings;
    if (!settings.prepare()) return false;
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), settings.actions(), settings.attr(), argv.data(), environ) != 0) {
        return false;
    }
    collect_when_exited(pid);
    return true;
}

std::optional<OriginatedError> last_originated_error() {
    HRESULT code = S_OK;
    const WCHAR* text = nullptr;
    if (OrvantaComLastOriginatedError(&code, &text) == FALSE) return std::nullopt;
    return OriginatedError{code, WideString(wide_view(text))};
}

void clear_originated_error() { OrvantaComClearOriginatedError(); }

}  // namespace orvanta::com
