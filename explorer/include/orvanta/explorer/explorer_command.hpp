/*
 * Declares the context-menu command object, which stores only its kind and answers the shell's
 * IExplorerCommand calls from it. Title, tooltip and canonical name follow from the kind, and
 * Invoke starts the shell program for the selection. Objects are made through ComObject::create
 * with the kind as its argument. The destructor is private, and the base class, a friend, deletes
 * the object when its last reference is released.
 */
#pragma once
// The command object: one entry of Explorer's context menu. It holds only its
// kind; every answer is computed afresh.

#include "orvanta/com/guid.hpp"
#include "orvanta/explorer/com_object.hpp"
#include "orvanta/explorer/command_kind.hpp"

namespace orvanta::explorer {

class ExplorerCommand final : public ComObject<ExplorerCommand, IExplorerCommand, com::iid_explorer_command> {
public:
    explicit ExplorerCommand(CommandKind kind) noexcept : kind_(kind) {}

    HRESULT STDMETHODCALLTYPE GetTitle(IShellItemArray* items, LPWSTR* name) override;
    HRESULT STDMETHODCALLTYPE GetIcon(IShellItemArray* items, LPWSTR* icon) override;
    HRESULT STDMETHODCALLTYPE GetToolTip(IShellItemArray* items, LPWSTR* tip) override;
    HRESULT STDMETHODCALLTYPE GetCanonicalName(GUID* name) override;
    HRESULT STDMETHODCALLTYPE GetState(IShellItemArray* items, BOOL ok_to_be_slow, EXPCMDSTATE* state) override;
    HRESULT STDMETHODCALLTYPE Invoke(IShellItemArray* items, IBindCtx* bind_context) override;
    HRESULT STDMETHODCALLTYPE GetFlags(EXPCMDFLAGS* flags) override;
    HRESULT STDMETHODCALLTYPE EnumSubCommands(IEnumExplorerCommand** commands) override;

private:
    friend class ComObject<ExplorerCommand, IExplorerCommand, com::iid_explorer_command>;
    ~ExplorerCommand() = default;

    const CommandKind kind_;
};

}  // namespace orvanta::explorer
