// Loading the module on Windows, and reading what the fake command program recorded.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "orvanta/com/text.hpp"
#include "support/test_support.hpp"
#include "windows_host.hpp"

namespace orvanta::explorer_test {

namespace {

// Looks the symbol up by name and throws when the module does not export it, so a missing export
// stops the constructor instead of leaving a null pointer to be called later. The cast goes
// through void* because FARPROC and Fn are unrelated function-pointer types.
template <class Fn>
Fn resolve_export(HMODULE module, const char* name) {
    FARPROC symbol = ::GetProcAddress(module, name);
    if (symbol == nullptr) throw std::runtime_error(std::string("missing export ") + name);
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(symbol));
}

// Copies each 16-bit wchar_t unit into a char16_t one for one, so nothing is converted and
// surrogate pairs pass through unchanged.
std::u16string as_u16(std::wstring_view text) { return {text.begin(), text.end()}; }

// One slot per thread: record_originated_error fills it and last_originated_error reads it, so an
// error a module originates on one test thread is not seen on another. It stays set until it is
// cleared or overwritten.
thread_local std::optional<OriginatedError> originated;

// Keeps what RoOriginateErrorW is documented to keep: a failure code and its text.
BOOL WINAPI record_originated_error(HRESULT error, UINT length, PCWSTR message) {
    // A success code is no failure: nothing is recorded, FALSE is returned, and any earlier record
    // stays in place.
    if (SUCCEEDED(error)) return FALSE;
    std::wstring_view text;
    // A length of zero means the message is zero-terminated; otherwise exactly length units are
    // taken. A null message records empty text, so (E_FAIL, 0, nullptr) stores E_FAIL with u"".
    if (message != nullptr) text = length == 0 ? std::wstring_view(message) : std::wstring_view(message, length);
    originated = OriginatedError{error, as_u16(text)};
    return TRUE;
}

// Points the module's import of the named function at the replacement; false
// when the module imports no function of that name.
bool redirect_import(HMODULE module, const char* function, void* replacement) {
    auto* base = reinterpret_cast<unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    // e_lfanew is the offset of the NT headers. Their import directory leads to one descriptor per
    // imported library, and the list ends at a descriptor whose Name is zero.
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // A module with no import directory has no slot to redirect.
    if (entry.VirtualAddress == 0) return false;
    for (auto* library = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + entry.VirtualAddress);
         library->Name != 0; ++library) {
        if (library->OriginalFirstThunk == 0) continue;  // no names to look the function up by
        // The name table (OriginalFirstThunk) and the address table (FirstThunk) run in step. The
        // slot at the same index as a matching name is the one the loader filled with that
        // function's address.
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA64*>(base + library->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA64*>(base + library->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An entry imported by ordinal carries no name, so it cannot match.
            if (IMAGE_SNAP_BY_ORDINAL64(names->u1.Ordinal)) continue;
            const auto* by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), function) != 0) continue;
            DWORD protection = 0;
            // The slot is made writable for this one write, and its previous protection is
            // restored after it. If the first change fails, the slot is left untouched.
            if (!::VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection)) {
                return false;
            }
            // From here on, every call the module makes through this import reaches the
            // replacement.
            slots->u1.Function = reinterpret_cast<ULONGLONG>(replacement);
            ::VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            // Returns at the first matching slot, so a later library that imports the same name
            // keeps its own target.
            return true;
        }
    }
    return false;
}

}  // namespace

// Returns a copy of the calling thread's record. It is empty when nothing was recorded since the
// last clear.
std::optional<OriginatedError> last_originated_error() { return originated; }
void clear_originated_error() { originated.reset(); }

fs::path built_module() { return ORVANTA_EXPLORER_MODULE; }
fs::path fake_shell() { return ORVANTA_FAKE_SHELL; }
fs::path real_shell() { return ORVANTA_SHELL_PATH; }
fs::path icon_file() { return ORVANTA_EXPLORER_ICON; }

// The module, its icon and, when asked, the fake program are copied into the folder before
// loading, so the module runs from there and finds "orvanta-shell.exe" beside itself. copy_file
// throws when a target already exists, so each folder serves one LoadedExtension.
LoadedExtension::LoadedExtension(const fs::path& folder, bool with_shell) : folder_(folder) {
    fs::create_directories(folder_);
    library_ = folder_ / built_module().filename();
    fs::copy_file(built_module(), library_);
    fs::copy_file(icon_file(), folder_ / "orvanta.ico");
    if (with_shell) fs::copy_file(fake_shell(), folder_ / "orvanta-shell.exe");
    HMODULE module = ::LoadLibraryW(library_.c_str());
    if (module == nullptr) {
        throw std::runtime_error("cannot load the module, error " + std::to_string(::GetLastError()));
    }
    handle = module;
    // The import is redirected right after loading and before any export is called, so every error
    // the module originates reaches the thread's record.
    if (!redirect_import(module, "RoOriginateErrorW", reinterpret_cast<void*>(&record_originated_error))) {
        throw std::runtime_error("the module does not import RoOriginateErrorW");
    }
    // All three exports must be present, or the constructor throws.
    get_class_object = resolve_export<DllGetClassObjectFn>(module, "DllGetClassObject");
    can_unload_now = resolve_export<DllCanUnloadNowFn>(module, "DllCanUnloadNow");
    dll_main = resolve_export<DllMainFn>(module, "DllMain");
}

// The buffer holds 32768 units, the longest path Windows handles. GetModuleFileNameW returns the
// number of units it copied, the resize trims the buffer to that, and zero means failure.
fs::path loaded_module_path(const LoadedExtension& extension) {
    std::wstring path(32768, L'\0');
    path.resize(::GetModuleFileNameW(static_cast<HMODULE>(extension.handle), path.data(),
                                     static_cast<DWORD>(path.size())));
    if (path.empty()) throw std::runtime_error("GetModuleFileNameW failed");
    return path;
}

// Read from the export directory of the loaded image, as the loader sees it.
std::vector<std::string> exported_names(const LoadedExtension& extension) {
    // A loaded module's handle is its base address, so the export directory is read from memory at
    // the relative addresses the headers give.
    const auto* base = static_cast<const unsigned char*>(extension.handle);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (entry.VirtualAddress == 0) return {};
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
    // AddressOfNames points to NumberOfNames relative addresses, each leading to a zero-terminated
    // name.
    const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    std::vector<std::string> result;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        result.emplace_back(reinterpret_cast<const char*>(base + names[i]));
    }
    // Exports by ordinal only would not show among the names.
    if (exports->NumberOfFunctions != exports->NumberOfNames) result.emplace_back("<unnamed exports>");
    // Sorting makes the list independent of the order inside the directory.
    std::sort(result.begin(), result.end());
    return result;
}

std::u16string expected_icon_location(const fs::path& folder) {
    // For a folder C:\x this gives u"C:\x\orvanta.ico,0": the copied icon file followed by the
    // index 0.
    return as_u16((folder / "orvanta.ico").native() + L",0");
}

std::string utf8(std::u16string_view text) { return com::to_utf8_lossy(com::WideString(text.begin(), text.end())); }

std::u16string utf16(std::string_view text) { return as_u16(com::from_utf8_lossy(text)); }

std::string path_utf8(const fs::path& path) { return com::to_utf8_lossy(path.native()); }

// Only ".run" files are read, so ".done" markers and ".partial" files still being written are
// skipped. If the "calls" folder does not exist, the error is captured in ec and the loop yields
// nothing.
std::vector<ShellRun> recorded_runs(const fs::path& folder) {
    std::vector<std::pair<fs::path, ShellRun>> runs;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder / "calls", ec)) {
        if (entry.path().extension() != ".run") continue;
        ShellRun run;
        const std::string record = test::read_file(entry.path());
        std::vector<std::string> fields;
        // Each field ends at the next zero byte. For example, "line\0a\0b\0" gives {"line", "a",
        // "b"}: the command line, then each argument.
        for (std::size_t start = 0; start < record.size();) {
            const std::size_t end = record.find('\0', start);
            fields.push_back(record.substr(start, end - start));
            start = end + 1;
        }
        // An empty file holds no fields and is left out.
        if (fields.empty()) continue;
        run.command_line = fields.front();
        run.args.assign(fields.begin() + 1, fields.end());
        // done becomes true once the matching ".done" marker exists. The fake program writes that
        // marker only after its hold ends.
        run.done = fs::exists(fs::path(entry.path()).replace_extension(".done"));
        runs.emplace_back(entry.path().filename(), std::move(run));
    }
    // Names start with the zero-padded creation time.
    std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ShellRun> ordered;
    for (auto& [name, run] : runs) ordered.push_back(std::move(run));
    return ordered;
}

// Polls every 20 ms for up to 60 seconds. It returns whatever is recorded at the end, which may be
// fewer than count, so callers check the size themselves.
std::vector<ShellRun> wait_for_runs(const fs::path& folder, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto runs = recorded_runs(folder);
    while (runs.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        runs = recorded_runs(folder);
    }
    return runs;
}

}  // namespace orvanta::explorer_test
