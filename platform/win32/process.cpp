/*
 * Finds and runs external programs on Windows with their output captured. find_program builds an
 * ordered list of candidate folders and returns the first one that holds a regular file of that
 * name. run_captured starts the program with standard input from NUL and both output streams on
 * inheritable pipes, keeps standard output, discards standard error, and then waits for the exit
 * code. run_password_prompt joins the two by locating powershell.exe and running it with the
 * caller's arguments.
 */
#include "win32.hpp"

#include <optional>
#include <thread>

#include "orvanta/platform/command_line.hpp"
#include "orvanta/platform/process.hpp"
#include "orvanta/platform/system.hpp"

namespace orvanta::platform {

using win32::OwnedHandle;

namespace {

bool is_plain_file(const NativePath& path) {
    const DWORD attributes = ::GetFileAttributesW(win32::call_path(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Returns an empty path when the query fails or the folder needs more than MAX_PATH characters;
// find_program then skips it, because an empty path is not absolute.
NativePath folder_from(UINT (*query)(LPWSTR, UINT)) {
    wchar_t buf[MAX_PATH + 1];
    const UINT n = query(buf, MAX_PATH + 1);
    if (n == 0 || n > MAX_PATH) return {};
    return NativePath(std::wstring(buf, n));
}

UINT system_folder(LPWSTR buf, UINT size) { return ::GetSystemDirectoryW(buf, size); }
UINT windows_folder(LPWSTR buf, UINT size) { return ::GetWindowsDirectoryW(buf, size); }

std::wstring environment_variable(const wchar_t* name) {
    // The first call yields the size including the terminator and the second the length without
    // it, so a value of "abc" gives need 4 and got 3. A value that grew between the calls leaves
    // got at least need, and the result is then empty.
    const DWORD need = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (need == 0) return {};
    std::wstring value(need, L'\0');
    const DWORD got = ::GetEnvironmentVariableW(name, value.data(), need);
    value.resize(got < need ? got : 0);
    return value;
}

std::wstring command_line(const NativePath& program, std::span<const std::string> arguments) {
    std::vector<std::wstring> wide;
    wide.reserve(arguments.size());
    for (const auto& arg : arguments) wide.push_back(win32::wide_from_utf8(arg));
    return windows_command_line(program.native(), wide);
}

struct Pipe {
    OwnedHandle read_end;
    OwnedHandle write_end;  // inherited by the child
};

IoResult<Pipe> make_pipe() {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE r = nullptr, w = nullptr;
    if (!::CreatePipe(&r, &w, &inherit, 0)) return std::unexpected(win32::last_error());
    Pipe pipe{OwnedHandle(r), OwnedHandle(w)};
    // Only the child's end may be inherited, or the pipe never reaches end of file.
    if (!::SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0)) return std::unexpected(win32::last_error());
    return pipe;
}

// Reads a pipe to its end; keep is null for a stream that is read and dropped.
std::optional<IoError> read_to_end(HANDLE pipe, std::vector<std::uint8_t>* keep) {
    // The 64 KiB scratch buffer is wiped by wipe_bytes before returning, whether or not a read
    // failed.
    std::vector<std::uint8_t> chunk(65536);
    std::optional<IoError> failure;
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(pipe, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) {
            const DWORD code = ::GetLastError();
            // ERROR_BROKEN_PIPE is how the read reports that every write end is closed, so it ends
            // the loop as a normal end of stream; any other failure is kept and returned.
            if (code != ERROR_BROKEN_PIPE) failure = win32::os_error(code);
            break;
        }
        if (got == 0) continue;
        if (keep) append_secret_bytes(*keep, std::span<const std::uint8_t>(chunk.data(), got));
    }
    wipe_bytes(chunk);
    return failure;
}

}  // namespace

IoResult<NativePath> find_program(const NativePath& name) {
    std::vector<NativePath> folders;
    // Search order is the folder of this executable, the system folder, the Windows folder, and
    // then each PATH entry in its listed order; the first match wins.
    if (const NativePath own = current_executable_path(); !own.empty()) folders.push_back(own.parent_path());
    folders.push_back(folder_from(system_folder));
    folders.push_back(folder_from(windows_folder));
    const std::wstring path_variable = environment_variable(L"PATH");
    std::wstring_view rest = path_variable;
    while (!rest.empty()) {
        const std::size_t semicolon = rest.find(L';');
        std::wstring entry(rest.substr(0, semicolon));
        rest = semicolon == std::wstring_view::npos ? std::wstring_view() : rest.substr(semicolon + 1);
        // An entry written as "C:\Tools" in quotes is used as C:\Tools.
        if (entry.size() >= 2 && entry.front() == L'"' && entry.back() == L'"') entry = entry.substr(1, entry.size() - 2);
        folders.emplace_back(entry);
    }
    for (const NativePath& folder : folders) {
        // An empty or relative entry would mean the current directory, which is never searched.
        if (!folder.is_absolute()) continue;
        if (is_plain_file(folder / name)) return folder / name;
    }
    return std::unexpected(IoError::custom(IoErrorKind::NotFound, "program not found"));
}

IoResult<CapturedOutput> run_captured(const NativePath& program, std::span<const std::string> arguments) {
    auto out = make_pipe();
    if (!out) return std::unexpected(out.error());
    auto err = make_pipe();
    if (!err) return std::unexpected(err.error());
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    OwnedHandle null_input(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                         OPEN_EXISTING, 0, nullptr));
    if (!null_input) return std::unexpected(win32::last_error());

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null_input.get();
    startup.hStdOutput = out->write_end.get();
    startup.hStdError = err->write_end.get();
    PROCESS_INFORMATION info{};
    std::wstring line = command_line(program, arguments);
    const BOOL started = ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                          &startup, &info);
    // Saved at once, because the handle closes below may overwrite the thread's last error.
    const DWORD start_error = ::GetLastError();
    // The child holds its own copies; ours must go, or the pipes never reach end of file.
    out->write_end.reset();
    err->write_end.reset();
    null_input.reset();
    if (!started) return std::unexpected(win32::os_error(start_error));
    OwnedHandle process(info.hProcess);
    OwnedHandle thread(info.hThread);

    CapturedOutput result;
    std::optional<IoError> err_failure;
    // Standard error is drained on its own thread while this thread reads standard output, so a
    // child that fills one pipe never blocks while the other is being read. The lambda writes
    // err_failure, which is only read after the join.
    std::thread err_reader([&] { err_failure = read_to_end(err->read_end.get(), nullptr); });
    const std::optional<IoError> out_failure = read_to_end(out->read_end.get(), &result.out);
    // Closing our end lets a child still writing fail and end, so the wait below cannot hang.
    out->read_end.reset();
    err_reader.join();
    err->read_end.reset();
    // Errors are reported in this order: the wait, the exit code, the output read, then the error
    // read. An exit code is only returned when every step succeeded.
    if (::WaitForSingleObject(process.get(), INFINITE) == WAIT_FAILED) return std::unexpected(win32::last_error());
    DWORD code = 0;
    if (!::GetExitCodeProcess(process.get(), &code)) return std::unexpected(win32::last_error());
    if (out_failure) return std::unexpected(*out_failure);
    if (err_failure) return std::unexpected(*err_failure);
    result.exit_code = static_cast<int>(code);
    return result;
}

IoResult<CapturedOutput> run_password_prompt(bool /*confirm*/, std::span<const std::string> windows_arguments) {
    // The confirmation flag is already part of the script among the arguments.
    auto program = find_program(L"powershell.exe");
    if (!program) return std::unexpected(program.error());
    // The found powershell.exe runs with only these arguments, and its standard output becomes
    // result.out.
    return run_captured(*program, windows_arguments);
}

}  // namespace orvanta::platform
