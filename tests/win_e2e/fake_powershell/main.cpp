// A stand-in for powershell.exe, placed beside a copy of orvanta-shell.exe.
// It checks everything of the way it was started that a child can see (its
// arguments, both as split and as the raw command line, the dialog script,
// its standard streams, the inherited directory and environment), records the
// start, and then answers as the control file beside it says. Anything that
// does not hold goes to the report file and ends it with kContractBroken, so
// a test fails with a description instead of a guess.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "fake_powershell/protocol.hpp"
#include "orvanta/shell/password_prompt.hpp"

namespace {

namespace protocol = orvanta::test::fake_powershell;

std::string utf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                        nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring wide(std::string_view text) {
    if (text.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::wstring own_folder() {
    std::wstring path(32768, L'\0');
    path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path.substr(0, path.find_last_of(L'\\'));
}

bool same_path(std::wstring_view a, std::wstring_view b) {
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

struct Control {
    DWORD exit_code = 0;
    std::string out;
    std::size_t err_bytes = 0;
    std::string cwd;
    std::vector<std::pair<std::string, std::string>> env;
};

std::vector<std::uint8_t> bytes_of_hex(std::string_view hex) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

Control read_control(const std::wstring& path) {
    Control c;
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        const auto blank = line.find(' ');
        const std::string key = line.substr(0, blank);
        const std::string value = blank == std::string::npos ? "" : line.substr(blank + 1);
        if (key == "exit") c.exit_code = static_cast<DWORD>(std::stoul(value));
        if (key == "stdout") {
            const auto bytes = bytes_of_hex(value);
            c.out.assign(bytes.begin(), bytes.end());
        }
        if (key == "stderr-bytes") c.err_bytes = std::stoul(value);
        if (key == "cwd") c.cwd = value;
        if (key == "env") {
            const auto eq = value.find('=');
            c.env.emplace_back(value.substr(0, eq), value.substr(eq + 1));
        }
    }
    return c;
}

class Report {
public:
    void fail(const std::string& what) { lines_ += what + '\n'; }
    [[nodiscard]] bool empty() const { return lines_.empty(); }
    [[nodiscard]] const std::string& text() const { return lines_; }

private:
    std::string lines_;
};

// Which confirmation literal the script holds where the product puts it.
std::string confirmation_literal(std::string_view script) {
    const bool on = script.find("\nif ($true) {\n") != std::string_view::npos;
    const bool off = script.find("\nif ($false) {\n") != std::string_view::npos;
    if (on == off) return "?";
    return on ? "$true" : "$false";
}

// What the script must be, checked without the product's own builder: the
// quoting rules pass it through unchanged only without quotes and backslashes,
// and the lines that decide the exchange are all there.
void check_script_text(std::string_view script, const std::string& literal, Report& report) {
    if (script.find('"') != std::string_view::npos) report.fail("script holds a double quote");
    if (script.find('\\') != std::string_view::npos) report.fail("script holds a backslash");
    if (script.find('\r') != std::string_view::npos) report.fail("script holds a carriage return");
    if (script.find('\n') == std::string_view::npos) report.fail("script arrived without its line feeds");
    if (literal == "?") report.fail("script holds neither 'if ($true) {' nor 'if ($false) {' (or both)");
    static constexpr std::string_view kFixedLines[] = {
        "[Console]::OutputEncoding = New-Object System.Text.UTF8Encoding $false\n",
        "Add-Type -AssemblyName System.Windows.Forms\n",
        "Add-Type -AssemblyName System.Drawing\n",
        "function Read-OrvantaPassword {\n",
        "    param([string]$Message)\n",
        "    $form.Text = 'Orvanta'\n",
        "    $form.ClientSize = New-Object System.Drawing.Size(420, 130)\n",
        "    $box.UseSystemPasswordChar = $true\n",
        "    $ok.Text = 'OK'\n",
        "    $cancel.Text = 'Cancel'\n",
        "        exit 2\n",
        "$password = Read-OrvantaPassword 'Password:'\n",
        "    $confirmation = Read-OrvantaPassword 'Confirm password:'\n",
        "    if ($password -cne $confirmation) {\n",
        "        [void][System.Windows.Forms.MessageBox]::Show('Passwords do not match.', 'Orvanta')\n",
        "        exit 3\n",
        "[Console]::Out.Write($password)\n",
    };
    for (std::string_view line : kFixedLines) {
        if (script.find(line) == std::string_view::npos) report.fail("script lacks the line: " + std::string(line));
    }
}

void check_arguments(const std::wstring& raw_line, const std::string& script, const std::string& literal,
                     Report& report) {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(raw_line.c_str(), &argc);
    if (!argv) return report.fail("command line does not split");
    std::vector<std::wstring> args(argv, argv + argc);
    ::LocalFree(argv);

    static constexpr std::wstring_view kLeading[] = {L"-NoProfile", L"-Sta",   L"-WindowStyle", L"Hidden",
                                                     L"-ExecutionPolicy", L"Bypass", L"-Command"};
    constexpr std::size_t kCount = 1 + std::size(kLeading) + 1;
    if (args.size() != kCount) {
        report.fail("expected " + std::to_string(kCount) + " arguments with the program, got " +
                    std::to_string(args.size()) + ": " + utf8(raw_line));
        return;
    }
    // Argument 0 names this very program: powershell.exe, found in the folder of the command program.
    const std::wstring& program = args[0];
    const std::size_t slash = program.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? L"" : program.substr(0, slash);
    const std::wstring name = program.substr(slash == std::wstring::npos ? 0 : slash + 1);
    if (!same_path(name, L"powershell.exe")) report.fail("argument 0 names " + utf8(program));
    if (!same_path(folder, own_folder())) report.fail("argument 0 is not in the program's folder: " + utf8(program));
    for (std::size_t i = 0; i < std::size(kLeading); ++i) {
        if (args[1 + i] != kLeading[i]) {
            report.fail("argument " + std::to_string(1 + i) + " is " + utf8(args[1 + i]) + ", expected " +
                        utf8(kLeading[i]));
        }
    }

    // The product builds the same script; the one that arrived must be it, character for character.
    const bool confirm = literal == "$true";
    if (literal != "?" && script != orvanta::shell::password_script(confirm)) {
        const std::string expected = orvanta::shell::password_script(confirm);
        std::size_t at = 0;
        while (at < script.size() && at < expected.size() && script[at] == expected[at]) ++at;
        report.fail("script differs from the dialog script at byte " + std::to_string(at));
    }

    // Raw form: everything after the program is the plain arguments and the
    // script inside one pair of quotes, unchanged, line feeds included.
    const std::wstring tail =
        L" -NoProfile -Sta -WindowStyle Hidden -ExecutionPolicy Bypass -Command \"" + wide(script) + L"\"";
    if (!raw_line.ends_with(tail)) report.fail("raw command line does not end in the arguments and the quoted script");
}

void check_streams(Report& report) {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) {
        report.fail("no standard input (the null device was expected)");
    } else if (const DWORD type = ::GetFileType(input); type != FILE_TYPE_CHAR) {
        // A pipe or file here would not be the null device; reading a pipe could also block.
        report.fail("standard input is of file type " + std::to_string(type) + ", not the null device");
    } else {
        char byte = 0;
        DWORD got = 0;
        const BOOL ok = ::ReadFile(input, &byte, 1, &got, nullptr);
        if (ok && got != 0) report.fail("standard input is not at end of file");
    }
    for (const auto& [which, name] : {std::pair{STD_OUTPUT_HANDLE, "output"}, std::pair{STD_ERROR_HANDLE, "error"}}) {
        const HANDLE h = ::GetStdHandle(which);
        if (h == nullptr || h == INVALID_HANDLE_VALUE || ::GetFileType(h) != FILE_TYPE_PIPE) {
            report.fail(std::string("standard ") + name + " is not a pipe");
        }
    }
    if (::GetStdHandle(STD_OUTPUT_HANDLE) == ::GetStdHandle(STD_ERROR_HANDLE)) {
        report.fail("standard output and standard error are the same handle");
    }
}

void check_inheritance(const Control& control, Report& report) {
    std::wstring cwd(32768, L'\0');
    cwd.resize(::GetCurrentDirectoryW(static_cast<DWORD>(cwd.size()), cwd.data()));
    if (!control.cwd.empty() && !same_path(cwd, wide(control.cwd))) {
        report.fail("current directory is " + utf8(cwd) + ", expected " + control.cwd);
    }
    for (const auto& [name, value] : control.env) {
        std::wstring got(32768, L'\0');
        const DWORD n = ::GetEnvironmentVariableW(wide(name).c_str(), got.data(), static_cast<DWORD>(got.size()));
        got.resize(n);
        if (n == 0 || utf8(got) != value) report.fail("environment variable " + name + " is not inherited as set");
    }
    // No creation flags: the default priority class of a child of a normal process.
    if (::GetPriorityClass(::GetCurrentProcess()) != NORMAL_PRIORITY_CLASS) report.fail("priority class is not normal");
}

void write_all(HANDLE h, std::string_view data) {
    while (!data.empty()) {
        DWORD written = 0;
        if (!::WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) || written == 0) return;
        data.remove_prefix(written);
    }
}

void append_file(const std::wstring& path, std::string_view text) {
    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::app);
    out << text;
}

}  // namespace

int main() {
    const std::wstring folder = own_folder() + L"\\";
    const Control control = read_control(folder + std::wstring(protocol::kControlFile));
    const std::wstring raw_line = ::GetCommandLineW();

    // The script is the last argument; the checks below say whether that holds.
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(raw_line.c_str(), &argc);
    const std::string script = argv && argc > 1 ? utf8(argv[argc - 1]) : std::string();
    if (argv) ::LocalFree(argv);
    const std::string literal = confirmation_literal(script);
    append_file(folder + std::wstring(protocol::kRunsFile), literal + "\n");

    Report report;
    check_arguments(raw_line, script, literal, report);
    check_script_text(script, literal, report);
    check_streams(report);
    check_inheritance(control, report);
    if (!report.empty()) {
        append_file(folder + std::wstring(protocol::kReportFile), report.text());
        return protocol::kContractBroken;
    }

    // Much on standard error before anything on standard output: a parent that
    // read the two pipes one after the other would wait forever here.
    write_all(::GetStdHandle(STD_ERROR_HANDLE), std::string(control.err_bytes, 'e'));
    write_all(::GetStdHandle(STD_OUTPUT_HANDLE), control.out);
    return static_cast<int>(control.exit_code);
}
