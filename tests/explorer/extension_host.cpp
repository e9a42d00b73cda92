#include "extension_host.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "support/test_support.hpp"

namespace orvanta::explorer_test {

namespace {

template <class Fn>
Fn resolve_export(void* handle, const char* name) {
    void* symbol = ::dlsym(handle, name);
    if (symbol == nullptr) throw std::runtime_error(std::string("missing export ") + name);
    return reinterpret_cast<Fn>(symbol);
}

template <class Fn>
Fn vtable_slot(void* object, std::size_t slot) {
    return (*reinterpret_cast<Fn* const*>(object))[slot];
}

}  // namespace

fs::path built_module() { return ORVANTA_EXPLORER_MODULE; }
fs::path fake_shell() { return ORVANTA_FAKE_SHELL; }

LoadedExtension::LoadedExtension(const fs::path& folder, bool with_shell) : folder_(folder) {
    fs::create_directories(folder_);
    library_ = folder_ / built_module().filename();
    fs::copy_file(built_module(), library_);
    if (with_shell) fs::copy_file(fake_shell(), folder_ / "orvanta-shell");
    void* handle = ::dlopen(library_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) throw std::runtime_error(std::string("cannot load the module: ") + ::dlerror());
    get_class_object = resolve_export<DllGetClassObjectFn>(handle, "DllGetClassObject");
    can_unload_now = resolve_export<DllCanUnloadNowFn>(handle, "DllCanUnloadNow");
    dll_main = resolve_export<DllMainFn>(handle, "DllMain");
}

ComPtr<IClassFactory> LoadedExtension::factory(CommandKind kind) const {
    ComPtr<IClassFactory> factory;
    if (get_class_object(&explorer::class_id(kind), &com::iid_class_factory, factory.out()) != S_OK) {
        throw std::runtime_error("DllGetClassObject failed");
    }
    return factory;
}

ComPtr<IExplorerCommand> LoadedExtension::command(CommandKind kind) const {
    ComPtr<IExplorerCommand> command;
    if (factory(kind)->CreateInstance(nullptr, com::iid_explorer_command, command.out()) != S_OK) {
        throw std::runtime_error("CreateInstance failed");
    }
    return command;
}

HRESULT raw_query_interface(void* object, const GUID* iid, void** out) {
    return vtable_slot<HRESULT (*)(void*, const GUID*, void**)>(object, 0)(object, iid, out);
}

HRESULT raw_create_instance(IClassFactory* factory, IUnknown* outer, const GUID* iid, void** out) {
    return vtable_slot<HRESULT (*)(void*, IUnknown*, const GUID*, void**)>(factory, 3)(factory, outer, iid, out);
}

HRESULT raw_resolve(IWeakReference* reference, const GUID* iid, IInspectable** out) {
    return vtable_slot<HRESULT (*)(void*, const GUID*, IInspectable**)>(reference, 3)(reference, iid, out);
}

std::u16string take_string(LPWSTR text) {
    std::u16string copy(com::wide_view(text));
    CoTaskMemFree(text);
    return copy;
}

ScopedLocale::ScopedLocale(std::optional<std::string> lc_all, std::optional<std::string> lc_messages,
                           std::optional<std::string> lang) {
    const std::pair<const char*, std::optional<std::string>> settings[] = {
        {"LC_ALL", std::move(lc_all)}, {"LC_MESSAGES", std::move(lc_messages)}, {"LANG", std::move(lang)}};
    for (const auto& [name, value] : settings) {
        const char* old = std::getenv(name);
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

HRESULT FakeItem::QueryInterface(REFIID riid, void** out) {
    if (com::same_guid(riid, com::iid_unknown) || com::same_guid(riid, com::iid_shell_item)) {
        *out = static_cast<IShellItem*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT FakeItem::GetDisplayName(SIGDN form, LPWSTR* name) {
    {
        const std::lock_guard lock(mutex_);
        forms_.push_back(form);
    }
    if (!path_) return failure_;
    return SHStrDupW(path_->c_str(), name);
}

HRESULT FakeItemArray::QueryInterface(REFIID riid, void** out) {
    if (com::same_guid(riid, com::iid_unknown) || com::same_guid(riid, com::iid_shell_item_array)) {
        *out = static_cast<IShellItemArray*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT FakeItemArray::GetCount(DWORD* count) {
    if (FAILED(count_failure)) return count_failure;
    *count = static_cast<DWORD>(items_.size());
    return S_OK;
}

HRESULT FakeItemArray::GetItemAt(DWORD index, IShellItem** item) {
    if (item_failure && item_failure->first == index) return item_failure->second;
    if (index >= items_.size()) return E_INVALIDARG;
    items_[index]->AddRef();
    *item = items_[index];
    return S_OK;
}

std::vector<ShellCall> recorded_calls(const fs::path& folder) {
    std::vector<ShellCall> calls;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder / "calls", ec)) {
        if (entry.path().extension() != ".args") continue;
        ShellCall call;
        call.pid = std::stol(entry.path().stem().string());
        const std::string record = test::read_file(entry.path());
        for (std::size_t start = 0; start < record.size();) {
            const std::size_t end = record.find('\0', start);
            call.args.push_back(record.substr(start, end - start));
            start = end + 1;
        }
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
    while (calls.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        calls = recorded_calls(folder);
    }
    return calls;
}

}  // namespace orvanta::explorer_test
