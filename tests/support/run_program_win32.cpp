// run_program for Windows: CreateProcessW with both streams on pipes, drained
// by two threads so the child never blocks on a full pipe.
#ifdef _WIN32
#include "support/test_support.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <stdexcept>
#include <thread>

#include "orvanta/platform/command_line.hpp"
#include "orvanta/platform/text.hpp"

namespace orvanta::test {

namespace {

// Converts UTF-8 text to the wide form Windows calls take, by way of from_utf8 and a path's native
// string.
std::wstring wide(std::string_view utf8) { return orvanta::platform::from_utf8(utf8).native(); }

// The parent's environment with the overrides applied, as a block of
// "NAME=value\0" strings ending in an empty one. Names compare without case.
std::wstring environment_block(const std::map<std::string, std::string>& overrides) {
    // Ordinal comparison with case ignored, so "Path" and "PATH" count as the same name.
    auto same_name = [](std::wstring_view a, std::wstring_view b) {
        return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                      TRUE) == CSTR_EQUAL;
    };
    std::wstring block;
    wchar_t* env = ::GetEnvironmentStringsW();
    for (const wchar_t* e = env; *e; e += std::wcslen(e) + 1) {
        const std::wstring_view kv(e);
        // Entries such as "=C:=C:\dir" start with '='; their name runs to the next one.
        const std::wstring_view name = kv.substr(0, kv.find(L'=', 1));
        bool overridden = false;
        // Every override is checked, including ones marked "\x01unset", so an unset override still
        // drops the inherited entry.
        for (const auto& [k, v] : overrides) overridden = overridden || same_name(name, wide(k));
        if (!overridden) block.append(kv).push_back(L'\0');
    }
    ::FreeEnvironmentStringsW(env);
    for (const auto& [k, v] : overrides) {
        if (v != "\x01unset") block.append(wide(k + "=" + v)).push_back(L'\0');
    }
    // The extra terminator after the last entry's own terminator ends the block.
    block.push_back(L'\0');
    return block;
}

struct Pipe {
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
};

Pipe make_pipe() {
    // Both ends are created inheritable, then the read end is made non-inheritable. The child
    // therefore inherits only the write end.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Pipe p;
    if (!::CreatePipe(&p.read_end, &p.write_end, &inherit, 0)) throw std::runtime_error("pipe");
    ::SetHandleInformation(p.read_end, HANDLE_FLAG_INHERIT, 0);
    return p;
}

// Reads until ReadFile fails, which happens once every write handle to the pipe is closed, then
// closes the read handle.
void read_all(HANDLE h, std::string& into) {
    char buf[65536];
    DWORD got = 0;
    while (::ReadFile(h, buf, sizeof buf, &got, nullptr)) into.append(buf, got);
    ::CloseHandle(h);
}

}  // namespace

ProgramResult run_program(const fs::path& program, const std::vector<std::string>& args, const RunOptions& options) {
    std::vector<std::wstring> wide_args;
    for (const auto& a : args) wide_args.push_back(wide(a));
    std::wstring line = orvanta::platform::windows_command_line(program.native(), wide_args);
    std::wstring env = environment_block(options.env_overrides);

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Opened inheritable so the child can use it as its standard input.
    HANDLE null_input = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                      OPEN_EXISTING, 0, nullptr);
    const Pipe out = make_pipe();
    const Pipe err = make_pipe();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null_input;
    // A closed standard output is a child started without one.
    startup.hStdOutput = options.close_stdout ? nullptr : out.write_end;
    startup.hStdError = err.write_end;
    PROCESS_INFORMATION info{};
    const std::wstring cwd = options.cwd ? options.cwd->native() : std::wstring();
    // bInheritHandles is TRUE so the standard handles reach the child. CREATE_UNICODE_ENVIRONMENT
    // matches the wide block, and line is passed as a writable buffer, which CreateProcessW
    // requires.
    const BOOL started =
        ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, env.data(),
                         options.cwd ? cwd.c_str() : nullptr, &startup, &info);
    ::CloseHandle(out.write_end);
    ::CloseHandle(err.write_end);
    ::CloseHandle(null_input);
    if (!started) {
        ::CloseHandle(out.read_end);
        ::CloseHandle(err.read_end);
        throw std::runtime_error("cannot start " + program.string());
    }
    ProgramResult result;
    // Standard error is read on its own thread while this thread reads standard output, so neither
    // pipe fills and blocks the child. join must come before result.err is used.
    std::thread err_reader([&] { read_all(err.read_end, result.err); });
    read_all(out.read_end, result.out);
    err_reader.join();
    ::WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    // If the exit code cannot be read, -1 is reported.
    result.exit_code = ::GetExitCodeProcess(info.hProcess, &code) ? static_cast<int>(code) : -1;
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    return result;
}

}  // namespace orvanta::test
#endif
