// The three functions the module exports to its host.

#include "orvanta/com/com_api.hpp"
#include "orvanta/com/guid.hpp"
#include "orvanta/explorer/class_factory.hpp"
#include "orvanta/explorer/module_path.hpp"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) orvanta::explorer::capture_module_path(instance);
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    using namespace orvanta;
    if (com::is_null_address(&rclsid)) return E_FAIL;
    const auto kind = explorer::kind_of_class(rclsid);
    if (!kind) return CLASS_E_CLASSNOTAVAILABLE;
    return explorer::ClassFactory::create(&riid, ppv, *kind);
}

// Nothing counts live objects: the module stays loaded until the host ends.
STDAPI DllCanUnloadNow() { return S_FALSE; }
