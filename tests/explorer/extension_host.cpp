/*
 * Gives the tests typed access to the loaded module's objects, adds a few raw vtable calls, and
 * implements the fake shell items. factory and command go through the module's DllGetClassObject
 * export and turn any result other than S_OK into an exception, so a test gets either a live
 * object or a throw. The raw_ helpers index an object's vtable directly, so a null identifier
 * reaches the module unchanged. FakeItem and FakeItemArray count references but never free
 * themselves, so tests can keep them on the stack and check afterwards that the module released
 * everything.
 */
#include "extension_host.hpp"

#include <stdexcept>

namespace orvanta::explorer_test {

namespace {

template <class Fn>
Fn vtable_slot(void* object, std::size_t slot) {
    // Reads the object's first word as a pointer to its table of function pointers and returns
    // entry slot. Under the COM layout, slot 0 is QueryInterface and slot 3 is the first method
    // after AddRef and Release.
    return (*reinterpret_cast<Fn* const*>(object))[slot];
}

}  // namespace

ComPtr<IClassFactory> LoadedExtension::factory(CommandKind kind) const {
    ComPtr<IClassFactory> factory;
    // Even S_FALSE counts as a failure here, because only S_OK is accepted.
    if (get_class_object(&explorer::class_id(kind), &com::iid_class_factory, factory.out()) != S_OK) {
        throw std::runtime_error("DllGetClassObject failed");
    }
    return factory;
}

ComPtr<IExplorerCommand> LoadedExtension::command(CommandKind kind) const {
    ComPtr<IExplorerCommand> command;
    // A fresh factory is made for each command. The temporary ComPtr releases it at the end of
    // this statement, after the instance holds its own reference.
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
    const auto view = com::wide_view(text);
    std::u16string copy(view.begin(), view.end());
    CoTaskMemFree(text);
    return copy;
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
    // The form is recorded before the path is checked, so a failing call still shows in
    // forms_asked.
    if (!path_) return failure_;
    return SHStrDupW(com::to_wide(*path_).c_str(), name);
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
    // This is checked before the range, so a failure set on an index past the end is still
    // returned.
    if (item_failure && item_failure->first == index) return item_failure->second;
    if (index >= items_.size()) return E_INVALIDARG;
    items_[index]->AddRef();
    *item = items_[index];
    return S_OK;
}

}  // namespace orvanta::explorer_test
