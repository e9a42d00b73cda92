/*
 * Declares the class factory that makes command objects of one fixed kind. It shares ComObject's
 * reference counting and interface queries, and its destructor is private so that ComObject, a
 * friend, destroys it while outside code cannot.
 */
#pragma once
// The class factory of one command kind.

#include "orvanta/com/guid.hpp"
#include "orvanta/explorer/com_object.hpp"
#include "orvanta/explorer/command_kind.hpp"

namespace orvanta::explorer {

class ClassFactory final : public ComObject<ClassFactory, IClassFactory, com::iid_class_factory> {
public:
    explicit ClassFactory(CommandKind kind) noexcept : kind_(kind) {}

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

private:
    friend class ComObject<ClassFactory, IClassFactory, com::iid_class_factory>;
    ~ClassFactory() = default;

    const CommandKind kind_;
};

}  // namespace orvanta::explorer
