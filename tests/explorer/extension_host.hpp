#pragma once
// A test host for orvanta-explorer: loads copies of the built module, creates its
// objects through the exports, and supplies fake shell items. Loading and the
// fake command program are system-specific (extension_host_posix.cpp,
// win32/extension_host_win32.cpp); the rest serves both systems.

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orvanta/com/com_api.hpp"
#include "orvanta/com/guid.hpp"
#include "orvanta/com/text.hpp"
#include "orvanta/explorer/command_kind.hpp"

namespace orvanta::explorer_test {

namespace fs = std::filesystem;
using explorer::CommandKind;

// Owns one reference.
template <class T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    explicit ComPtr(T* adopted) noexcept : pointer_(adopted) {}
    ~ComPtr() { reset(); }
    ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            reset();
            pointer_ = std::exchange(other.pointer_, nullptr);
        }
        return *this;
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    T* get() const noexcept { return pointer_; }
    T* operator->() const noexcept { return pointer_; }
    explicit operator bool() const noexcept { return pointer_ != nullptr; }
    void** out() noexcept {
        reset();
        return reinterpret_cast<void**>(&pointer_);
    }
    T* detach() noexcept { return std::exchange(pointer_, nullptr); }
    void reset() noexcept {
        if (pointer_ != nullptr) std::exchange(pointer_, nullptr)->Release();
    }

private:
    T* pointer_ = nullptr;
};

// Exports as a host written in C sees them: identifiers by pointer, so null can be passed.
using DllGetClassObjectFn = HRESULT (*)(const GUID*, const GUID*, void**);
using DllCanUnloadNowFn = HRESULT (*)();
using DllMainFn = BOOL (*)(HINSTANCE, DWORD, LPVOID);

// A copy of the built module in its own folder, loaded and never unloaded, as
// the module itself asks (DllCanUnloadNow).
class LoadedExtension {
public:
    // Copies the module into the folder (created if needed), with the fake
    // command program beside it as orvanta-shell when asked, and loads it.
    LoadedExtension(const fs::path& folder, bool with_shell);

    [[nodiscard]] const fs::path& folder() const { return folder_; }
    [[nodiscard]] const fs::path& library() const { return library_; }

    DllGetClassObjectFn get_class_object = nullptr;
    DllCanUnloadNowFn can_unload_now = nullptr;
    DllMainFn dll_main = nullptr;
    // The system's handle of the loaded copy.
    void* handle = nullptr;

    [[nodiscard]] ComPtr<IClassFactory> factory(CommandKind kind) const;
    [[nodiscard]] ComPtr<IExplorerCommand> command(CommandKind kind) const;

private:
    fs::path folder_;
    fs::path library_;
};

// The built module and fake command program.
[[nodiscard]] fs::path built_module();
[[nodiscard]] fs::path fake_shell();

// The names the loaded module exports, sorted.
[[nodiscard]] std::vector<std::string> exported_names(const LoadedExtension& extension);
// The icon location the commands should report for a module in that folder.
[[nodiscard]] std::u16string expected_icon_location(const fs::path& folder);

// Calls on the vtable with a null-capable identifier, as a C caller may.
HRESULT raw_query_interface(void* object, const GUID* iid, void** out);
HRESULT raw_create_instance(IClassFactory* factory, IUnknown* outer, const GUID* iid, void** out);
HRESULT raw_resolve(IWeakReference* reference, const GUID* iid, IInspectable** out);

// The text of a string handed out by the extension, which is then freed.
[[nodiscard]] std::u16string take_string(LPWSTR text);

// Posix only: sets LC_ALL, LC_MESSAGES and LANG (nothing = unset) and restores them afterwards.
class ScopedLocale {
public:
    ScopedLocale(std::optional<std::string> lc_all, std::optional<std::string> lc_messages,
                 std::optional<std::string> lang);
    ~ScopedLocale();
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// A shell item with a file-system path, or one whose display name fails.
class FakeItem final : public IShellItem {
public:
    explicit FakeItem(std::u16string path) : path_(std::move(path)) {}
    explicit FakeItem(HRESULT failure) : failure_(failure) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
    ULONG STDMETHODCALLTYPE Release() override { return --count_; }
    HRESULT STDMETHODCALLTYPE BindToHandler(IBindCtx*, REFGUID, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetParent(IShellItem**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDisplayName(SIGDN form, LPWSTR* name) override;
    HRESULT STDMETHODCALLTYPE GetAttributes(SFGAOF, SFGAOF*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Compare(IShellItem*, SICHINTF, int*) override { return E_NOTIMPL; }

    // References held by others than the test (the test's own is not counted).
    [[nodiscard]] ULONG outstanding() const { return count_ - 1; }
    [[nodiscard]] std::vector<SIGDN> forms_asked() const {
        const std::lock_guard lock(mutex_);
        return forms_;
    }

private:
    std::optional<std::u16string> path_;
    HRESULT failure_ = S_OK;
    std::atomic<ULONG> count_{1};
    mutable std::mutex mutex_;
    std::vector<SIGDN> forms_;
};

// An item array over fake items; its count or one item can be made to fail.
class FakeItemArray final : public IShellItemArray {
public:
    explicit FakeItemArray(std::vector<FakeItem*> items) : items_(std::move(items)) {}

    HRESULT count_failure = S_OK;
    std::optional<std::pair<DWORD, HRESULT>> item_failure;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
    ULONG STDMETHODCALLTYPE Release() override { return --count_; }
    HRESULT STDMETHODCALLTYPE BindToHandler(IBindCtx*, REFGUID, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPropertyStore(GETPROPERTYSTOREFLAGS, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPropertyDescriptionList(REFPROPERTYKEY, REFIID, void**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetAttributes(SIATTRIBFLAGS, SFGAOF, SFGAOF*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) override;
    HRESULT STDMETHODCALLTYPE GetItemAt(DWORD index, IShellItem** item) override;
    HRESULT STDMETHODCALLTYPE EnumItems(IEnumShellItems**) override { return E_NOTIMPL; }

    [[nodiscard]] ULONG outstanding() const { return count_ - 1; }

private:
    std::vector<FakeItem*> items_;
    std::atomic<ULONG> count_{1};
};

// Posix only: one run of the fake command program.
struct ShellCall {
    long pid = 0;
    std::vector<std::string> args;  // argument 0 included
    bool done = false;
};

// The runs recorded in the folder so far, in the order they were started.
[[nodiscard]] std::vector<ShellCall> recorded_calls(const fs::path& folder);
// Waits (bounded) until the folder holds at least that many recorded runs.
[[nodiscard]] std::vector<ShellCall> wait_for_calls(const fs::path& folder, std::size_t count);

}  // namespace orvanta::explorer_test
