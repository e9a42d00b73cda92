/*
 * Implements the command's shell methods. Texts and the icon location are computed on each call
 * and copied out through hand_out_string, and Invoke hands the selection to launch_shell. The
 * methods that build strings or start processes run inside com_boundary, so no exception reaches
 * the shell.
 */
#include "orvanta/explorer/explorer_command.hpp"

#include "orvanta/com/services.hpp"
#include "orvanta/explorer/com_boundary.hpp"
#include "orvanta/explorer/launch.hpp"
#include "orvanta/explorer/module_path.hpp"

namespace orvanta::explorer {

// The item array given to the first five methods is not looked at: the
// registration decides for which items a command is offered.

HRESULT ExplorerCommand::GetTitle(IShellItemArray*, LPWSTR* name) {
    return com_boundary([&] { return hand_out_string(com::to_wide(title(kind_, interface_language())), name); });
}

HRESULT ExplorerCommand::GetIcon(IShellItemArray*, LPWSTR* icon) {
    return com_boundary([&] {
        // Checked before the icon path is built, so a null out pointer costs no lookup and records
        // no failure text.
        if (icon == nullptr) return E_POINTER;
        const auto path = beside_module("orvanta.ico");
        if (!path) return fail_with_text(E_FAIL, text_module_not_found);
        com::WideString location = com::path_text(*path);
        // Appends an icon index of 0 after a comma, the resource-location form the shell reads.
        location.append(com::to_wide(u",0"));
        return hand_out_string(location, icon);
    });
}

HRESULT ExplorerCommand::GetToolTip(IShellItemArray*, LPWSTR* tip) {
    return com_boundary([&] { return hand_out_string(com::to_wide(tooltip(interface_language())), tip); });
}

HRESULT ExplorerCommand::GetCanonicalName(GUID* name) {
    if (name == nullptr) return E_POINTER;
    *name = class_id(kind_);
    return S_OK;
}

HRESULT ExplorerCommand::GetState(IShellItemArray*, BOOL, EXPCMDSTATE* state) {
    if (state == nullptr) return E_POINTER;
    *state = ECS_ENABLED;
    return S_OK;
}

HRESULT ExplorerCommand::Invoke(IShellItemArray* items, IBindCtx*) {
    return com_boundary([&] { return launch_shell(kind_, items); });
}

HRESULT ExplorerCommand::GetFlags(EXPCMDFLAGS* flags) {
    if (flags == nullptr) return E_POINTER;
    *flags = ECF_DEFAULT;
    return S_OK;
}

HRESULT ExplorerCommand::EnumSubCommands(IEnumExplorerCommand** commands) {
    // Clears the out pointer before refusing, since the command has no sub-commands.
    if (commands != nullptr) *commands = nullptr;
    return E_NOTIMPL;
}

}  // namespace orvanta::explorer
