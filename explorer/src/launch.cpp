/*
 * Starts the shell program for a selection. selected_paths reads every item's file-system path
 * through file_system_path and stops at the first failure. launch_shell then locates the program
 * beside the module and starts it through start_shell. Held and TaskString release the shell's
 * interface pointers and strings on every return path, including early error returns.
 */
#include "orvanta/explorer/launch.hpp"

#include <expected>
#include <vector>

#include "orvanta/com/services.hpp"
#include "orvanta/com/text.hpp"
#include "orvanta/explorer/com_boundary.hpp"
#include "orvanta/explorer/command_line.hpp"
#include "orvanta/explorer/module_path.hpp"

namespace orvanta::explorer {

namespace {

// Releases an interface pointer when it goes out of scope.
template <class Interface>
class Held {
public:
    Held() noexcept = default;
    ~Held() {
        if (pointer_ != nullptr) pointer_->Release();
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Interface** out() noexcept { return &pointer_; }
    Interface* operator->() const noexcept { return pointer_; }
    explicit operator bool() const noexcept { return pointer_ != nullptr; }

private:
    Interface* pointer_ = nullptr;
};

// Frees a string handed out by the shell when it goes out of scope.
class TaskString {
public:
    TaskString() noexcept = default;
    ~TaskString() { CoTaskMemFree(text_); }
    TaskString(const TaskString&) = delete;
    TaskString& operator=(const TaskString&) = delete;
    LPWSTR* out() noexcept { return &text_; }
    [[nodiscard]] LPCWSTR get() const noexcept { return text_; }

private:
    LPWSTR text_ = nullptr;
};

std::expected<com::WideString, HRESULT> file_system_path(IShellItemArray* items, DWORD index) {
    Held<IShellItem> item;
    HRESULT hr = items->GetItemAt(index, item.out());
    if (FAILED(hr)) return std::unexpected(hr);
    // A successful call that still leaves no item is turned into E_POINTER instead of being
    // dereferenced.
    if (!item) return std::unexpected(E_POINTER);
    TaskString name;
    hr = item->GetDisplayName(SIGDN_FILESYSPATH, name.out());
    if (FAILED(hr)) return std::unexpected(hr);
    if (name.get() == nullptr) return std::unexpected(E_POINTER);
    const com::WideStringView text = com::wide_view(name.get());
    // A path with an unpaired surrogate is refused with a failure text, and the whole launch
    // stops.
    if (com::has_unpaired_surrogate(text)) return std::unexpected(fail_with_text(E_FAIL, text_invalid_utf16));
    return com::WideString(text);
}

std::expected<std::vector<com::WideString>, HRESULT> selected_paths(IShellItemArray* items) {
    DWORD count = 0;
    const HRESULT hr = items->GetCount(&count);
    if (FAILED(hr)) return std::unexpected(hr);
    std::vector<com::WideString> paths;
    // A failure at any index discards the paths read so far.
    paths.reserve(count);
    for (DWORD index = 0; index < count; ++index) {
        auto path = file_system_path(items, index);
        if (!path) return std::unexpected(path.error());
        paths.push_back(std::move(*path));
    }
    return paths;
}

bool start_shell(const std::filesystem::path& program, const std::vector<com::WideString>& arguments) {
    const auto line = build_command_line(com::path_text(program), arguments);
    // A program path that holds a double quote yields no command line, which counts as a failed
    // start.
    return line && com::start_detached(program, *line);
}

}  // namespace

HRESULT launch_shell(CommandKind kind, IShellItemArray* items) {
    if (items == nullptr) return E_POINTER;
    auto paths = selected_paths(items);
    if (!paths) return paths.error();
    // An empty selection starts nothing and still succeeds.
    if (paths->empty()) return S_OK;

    // Looked up only after all paths are read, so an unreadable item is reported first.
    const auto program = beside_module(com::shell_program_file_name());
    if (!program) return fail_with_text(E_FAIL, text_module_not_found);

    const com::WideString word = com::to_wide(command_word(kind));
    // Extraction starts one process per path with the arguments word and path. With paths A and B
    // that is two processes, and a failure on B leaves A already started.
    if (kind == CommandKind::ExtractToFolder) {
        for (const auto& path : *paths) {
            if (!start_shell(*program, {word, path})) return fail_with_text(E_FAIL, text_launch_failed);
        }
        return S_OK;
    }
    std::vector<com::WideString> arguments;
    arguments.reserve(paths->size() + 1);
    // The other kinds start a single process: for A and B the arguments are the word, then A, then
    // B.
    arguments.push_back(word);
    arguments.insert(arguments.end(), paths->begin(), paths->end());
    if (!start_shell(*program, arguments)) return fail_with_text(E_FAIL, text_launch_failed);
    return S_OK;
}

}  // namespace orvanta::explorer
