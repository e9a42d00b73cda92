// Stands in for orvanta-shell.exe in the extension's tests on Windows. Beside
// itself it records, in "calls\<creation time>-<process id>.run", the command
// line it was given and the arguments the system's own splitting finds in it
// (UTF-8, each ended by a zero byte, the command line first). While a file
// "hold" lies beside it, it keeps running; then it records "calls\<same>.done".
// The creation time orders the runs the way they were started.

#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string utf8(const wchar_t* text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.pop_back();  // the terminating zero
    return out;
}

void write_atomically(const fs::path& target, const std::string& content) {
    const fs::path temporary = fs::path(target).concat(".partial");
    {
        std::ofstream out(temporary, std::ios::binary);
        out << content;
    }
    fs::rename(temporary, target);
}

std::string run_name() {
    FILETIME created{}, exited{}, kernel{}, user{};
    ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
    const std::uint64_t ticks = (std::uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime;
    char name[64];
    std::snprintf(name, sizeof name, "%020llu-%010lu", static_cast<unsigned long long>(ticks),
                  static_cast<unsigned long>(::GetCurrentProcessId()));
    return name;
}

}  // namespace

int main() {
    std::wstring own(32768, L'\0');
    own.resize(::GetModuleFileNameW(nullptr, own.data(), static_cast<DWORD>(own.size())));
    const fs::path folder = fs::path(own).parent_path();
    const fs::path calls = folder / "calls";
    fs::create_directories(calls);
    const std::string name = run_name();

    const wchar_t* line = ::GetCommandLineW();
    std::string record = utf8(line);
    record.push_back('\0');
    int count = 0;
    wchar_t** args = ::CommandLineToArgvW(line, &count);
    for (int i = 0; args != nullptr && i < count; ++i) {
        record += utf8(args[i]);
        record.push_back('\0');
    }
    ::LocalFree(args);
    write_atomically(calls / (name + ".run"), record);

    // Bounded, so a test that fails before it lifts the hold leaves nothing running.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (fs::exists(folder / "hold") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    write_atomically(calls / (name + ".done"), "");
    return 0;
}
