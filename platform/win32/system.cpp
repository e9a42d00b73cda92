#include "win32.hpp"

#include <bcrypt.h>
#include <shellapi.h>

#include <cstdlib>

#include "orvanta/platform/system.hpp"

namespace orvanta::platform {

namespace {

using ProcessPrngFn = BOOL(WINAPI*)(PBYTE, SIZE_T);

// ProcessPrng lives in bcryptprimitives.dll on Windows 10 and later and cannot
// fail; older systems get BCryptGenRandom with the system's preferred generator.
ProcessPrngFn process_prng() {
    static const ProcessPrngFn fn = [] {
        HMODULE module = ::LoadLibraryExW(L"bcryptprimitives.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!module) return ProcessPrngFn{};
        return reinterpret_cast<ProcessPrngFn>(reinterpret_cast<void*>(::GetProcAddress(module, "ProcessPrng")));
    }();
    return fn;
}

void write_handle(DWORD which, std::string_view text) {
    HANDLE h = ::GetStdHandle(which);
    // A program of the graphical subsystem that nobody redirected has no streams.
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
    DWORD mode = 0;
    if (::GetConsoleMode(h, &mode)) {
        // A console shows UTF-16 text correctly whatever its code page.
        const std::wstring wide = win32::wide_from_utf8(text);
        DWORD written = 0;
        ::WriteConsoleW(h, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    while (!text.empty()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
        if (!::WriteFile(h, text.data(), chunk, &written, nullptr) || written == 0) return;  // closed pipe: ignored
        text.remove_prefix(written);
    }
}

}  // namespace

void fill_random(std::span<std::uint8_t, 16> out) {
    if (auto prng = process_prng()) {
        prng(out.data(), out.size());
        return;
    }
    if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
        // No random source at all: going on would produce predictable salts and nonces.
        std::abort();
    }
}

std::array<std::uint8_t, 16> random_16() {
    std::array<std::uint8_t, 16> out{};
    fill_random(out);
    return out;
}

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::GetCurrentProcessId()); }

void prepare_standard_streams() {
    // Writes go straight to the standard handles and a failed write is ignored;
    // no system dialog may appear for a missing drive or a crash.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

void write_stdout(std::string_view text) { write_handle(STD_OUTPUT_HANDLE, text); }
void write_stderr(std::string_view text) { write_handle(STD_ERROR_HANDLE, text); }
void flush_stdout() {}  // writes are not buffered

std::vector<NativePath> process_arguments(int, char**) {
    // The narrow argv went through the ANSI code page; the wide command line,
    // split by the system's rules, keeps every character.
    std::vector<NativePath> args;
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide) return args;
    args.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) args.emplace_back(std::wstring(wide[i]));
    ::LocalFree(wide);
    return args;
}

NativePath current_executable_path() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) {
            buf.resize(n);
            return NativePath(buf);
        }
        buf.resize(buf.size() * 2);
    }
}

}  // namespace orvanta::platform
