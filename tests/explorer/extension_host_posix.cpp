// Loading the module and the fake command program on posix systems.

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "extension_host.hpp"
#include "orvanta/com/text.hpp"
#include "support/test_support.hpp"

namespace orvanta::explorer_test {

namespace {

template <class Fn>
Fn resolve_export(void* handle, const char* name) {
    void* symbol = ::dlsym(handle, name);
    // Any of the three exports missing makes the constructor throw, so a LoadedExtension that
    // exists has all three pointers set.
    if (symbol == nullptr) throw std::runtime_error(std::string("missing export ") + name);
    return reinterpret_cast<Fn>(symbol);
}

}  // namespace

fs::path built_module() { return ORVANTA_EXPLORER_MODULE; }
fs::path fake_shell() { return ORVANTA_FAKE_SHELL; }

LoadedExtension::LoadedExtension(const fs::path& folder, bool with_shell) : folder_(folder) {
    fs::create_directories(folder_);
    library_ = folder_ / built_module().filename();
    // copy_file with default options throws if the target exists, so each LoadedExtension needs a
    // folder that does not already hold the module.
    fs::copy_file(built_module(), library_);
    if (with_shell) fs::copy_file(fake_shell(), folder_ / "orvanta-shell");
    // RTLD_NOW resolves every symbol now, so an unresolved one fails here rather than in a later
    // call. RTLD_LOCAL keeps the symbols of copies loaded from different folders apart.
    handle = ::dlopen(library_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) throw std::runtime_error(std::string("cannot load the module: ") + ::dlerror());
    get_class_object = resolve_export<DllGetClassObjectFn>(handle, "DllGetClassObject");
    can_unload_now = resolve_export<DllCanUnloadNowFn>(handle, "DllCanUnloadNow");
    dll_main = resolve_export<DllMainFn>(handle, "DllMain");
}

ScopedLocale::ScopedLocale(std::optional<std::string> lc_all, std::optional<std::string> lc_messages,
                           std::optional<std::string> lang) {
    const std::pair<const char*, std::optional<std::string>> settings[] = {
        {"LC_ALL", std::move(lc_all)}, {"LC_MESSAGES", std::move(lc_messages)}, {"LANG", std::move(lang)}};
    for (const auto& [name, value] : settings) {
        const char* old = std::getenv(name);
        // The old value is saved before anything changes, so the destructor can put back an unset
        // variable as unset rather than as empty.
        saved_[name] = old == nullptr ? std::nullopt : std::optional<std::string>(old);
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
}

ScopedLocale::~ScopedLocale() {
    for (const auto& [name, value] : saved_) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
}

std::vector<ShellCall> recorded_calls(const fs::path& folder) {
    std::vector<ShellCall> calls;
    std::error_code ec;
    // The error_code overload turns a missing calls folder, where no run has started yet, into an
    // empty list instead of a throw.
    for (const auto& entry : fs::directory_iterator(folder / "calls", ec)) {
        // The fake program writes "<pid>.args.partial" first, and that path's extension is
        // ".partial", so only records already renamed into place are read.
        if (entry.path().extension() != ".args") continue;
        ShellCall call;
        call.pid = std::stol(entry.path().stem().string());
        const std::string record = test::read_file(entry.path());
        // Each argument ends with a zero byte. For example, "prog\0compress\0" (size 14) yields
        // "prog" from 0 to 4, then "compress" from 5 to 13, and start becomes 14 and stops. A
        // doubled zero yields an empty argument.
        for (std::size_t start = 0; start < record.size();) {
            const std::size_t end = record.find('\0', start);
            call.args.push_back(record.substr(start, end - start));
            start = end + 1;
        }
        // A run counts as done once its ".done" file exists beside the record.
        call.done = fs::exists(fs::path(entry.path()).replace_extension(".done"));
        calls.push_back(std::move(call));
    }
    // The extension starts its processes one after another, and process ids
    // are handed out in rising order.
    std::sort(calls.begin(), calls.end(), [](const ShellCall& a, const ShellCall& b) { return a.pid < b.pid; });
    return calls;
}

std::vector<ShellCall> wait_for_calls(const fs::path& folder, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto calls = recorded_calls(folder);
    // Polls every 10 ms for at most 20 seconds and returns whatever is there at the deadline,
    // possibly fewer runs than asked, so callers check the size themselves.
    while (calls.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        calls = recorded_calls(folder);
    }
    return calls;
}

std::vector<std::string> exported_names(const LoadedExtension& extension) {
    const auto result = test::run_program("/usr/bin/nm", {"-D", "--defined-only", extension.library().string()});
    if (result.exit_code != 0) throw std::runtime_error("nm failed: " + result.err);
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < result.out.size()) {
        const std::size_t end = result.out.find('\n', start);
        const std::string line = result.out.substr(start, end - start);
        // Keeps the text after the last space of each nm line, so "0000000000001234 T DllMain"
        // gives "DllMain".
        names.push_back(line.substr(line.rfind(' ') + 1));
        // If the last line has no newline, find gives npos and the loop ends at the end of the
        // output.
        start = end == std::string::npos ? result.out.size() : end + 1;
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::u16string expected_icon_location(const fs::path& folder) {
    // Converting from UTF-8 lossily makes a folder name with invalid bytes compare the way the
    // extension reports it. ",0" selects the first icon in the file.
    return com::from_utf8_lossy((folder / "orvanta.ico").string() + ",0");
}

}  // namespace orvanta::explorer_test
