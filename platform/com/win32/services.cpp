/*
 * Provides the Windows backend of the services interface. Module paths come from
 * GetModuleFileNameW, where a null handle stands for the executable. The language comes straight
 * from the system, and path text is the native UTF-16 with unpaired surrogates replaced. A
 * detached start creates the process and closes both of its handles at once. The originated error
 * is read through IRestrictedErrorInfo and handed back to the thread, so reading it does not
 * consume it; clearing sets null.
 */
#include "orvanta/com/services.hpp"

#include <oleauto.h>

#include <vector>

// IRestrictedErrorInfo, the reading side of RoOriginateErrorW (not in
// every SDK's headers, so declared here from its documentation).
struct IRestrictedErrorInfo : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetErrorDetails(BSTR* description, HRESULT* error,
                                                      BSTR* restricted_description, BSTR* capability_sid) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetReference(BSTR* reference) = 0;
};

extern "C" __declspec(dllimport) HRESULT WINAPI GetRestrictedErrorInfo(IRestrictedErrorInfo** info);
extern "C" __declspec(dllimport) HRESULT WINAPI SetRestrictedErrorInfo(IRestrictedErrorInfo* info);

namespace orvanta::com {

namespace {

// The longest path GetModuleFileNameW can return, in UTF-16 units.
constexpr DWORD module_path_capacity = 32768;

std::optional<std::filesystem::path> module_path_of(HMODULE module) {
    std::vector<WCHAR> buffer(module_path_capacity);
    const DWORD length = ::GetModuleFileNameW(module, buffer.data(), module_path_capacity);
    if (length == 0) return std::nullopt;
    // The returned length excludes the terminator, so the path is built from exactly that many
    // units.
    return std::filesystem::path(std::wstring(buffer.data(), length));
}

}  // namespace

std::optional<std::filesystem::path> module_file_name(HINSTANCE module) {
    if (module == nullptr) return std::nullopt;
    return module_path_of(module);
}

// A null module makes GetModuleFileNameW report the executable of the current process.
std::optional<std::filesystem::path> host_executable_path() { return module_path_of(nullptr); }

std::filesystem::path shell_program_file_name() { return L"orvanta-shell.exe"; }

LANGID user_interface_language() { return ::GetUserDefaultUILanguage(); }

WideString path_text(const std::filesystem::path& path) { return replace_unpaired_surrogates(path.native()); }

bool start_detached(const std::filesystem::path& program, WideStringView command_line) {
    // CreateProcessW may write into the command line, so it gets its own copy.
    std::vector<WCHAR> line(command_line.begin(), command_line.end());
    line.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Null attributes, no handle inheritance, and null environment and folder, so the child gets
    // the host's environment and current folder. Both returned handles are closed right away, so
    // nothing of the child is kept.
    if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                          nullptr, nullptr, &startup, &process)) {
        return false;
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return true;
}

std::optional<OriginatedError> last_originated_error() {
    IRestrictedErrorInfo* info = nullptr;
    // S_OK with a null info means no error is recorded on the thread.
    if (FAILED(::GetRestrictedErrorInfo(&info)) || info == nullptr) return std::nullopt;
    BSTR description = nullptr;
    BSTR restricted = nullptr;
    BSTR capability = nullptr;
    HRESULT code = S_OK;
    std::optional<OriginatedError> result;
    if (SUCCEEDED(info->GetErrorDetails(&description, &code, &restricted, &capability))) {
        // The text is taken from the restricted description; a null BSTR becomes empty text
        // through wide_view.
        result = OriginatedError{code, WideString(wide_view(restricted))};
    }
    ::SysFreeString(description);
    ::SysFreeString(restricted);
    ::SysFreeString(capability);
    // Reading takes the error off the thread; put it back so reading twice agrees.
    ::SetRestrictedErrorInfo(info);
    // Drops the reference that GetRestrictedErrorInfo handed over.
    info->Release();
    return result;
}

// Setting null removes the thread's error, so the next last_originated_error returns nothing.
void clear_originated_error() { ::SetRestrictedErrorInfo(nullptr); }

}  // namespace orvanta::com
