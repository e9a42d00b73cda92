#include "orvanta/explorer/class_factory.hpp"

#include "orvanta/explorer/explorer_command.hpp"

namespace orvanta::explorer {

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** out) {
    if (outer != nullptr) {
        if (out != nullptr) *out = nullptr;
        return CLASS_E_NOAGGREGATION;
    }
    return ExplorerCommand::create(&riid, out, kind_);
}

// The module never unloads, so there is nothing to keep it loaded for.
HRESULT ClassFactory::LockServer(BOOL) { return S_OK; }

}  // namespace orvanta::explorer
