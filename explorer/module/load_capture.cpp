// Where the loader does not call DllMain, the module calls it itself as soon as it
// is loaded, before any export can be reached, so the path is captured just as
// on Windows. An instance handle is an address inside the module here.

#include "orvanta/com/com_api.hpp"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace {

const char module_anchor = 0;

[[gnu::constructor]] void attach_on_load() {
    DllMain(const_cast<char*>(&module_anchor), DLL_PROCESS_ATTACH, nullptr);
}

}  // namespace
