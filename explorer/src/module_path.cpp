/*
 * Keeps the full path of the loaded module, captured once, and builds paths to files in the same
 * folder. When no module path was captured, it falls back to the host executable's path.
 */
#include "orvanta/explorer/module_path.hpp"

#include <atomic>
#include <new>

#include "orvanta/com/services.hpp"

namespace orvanta::explorer {

namespace {

// Set at most once and never freed: the module stays loaded until the host ends.
// Constant-initialised, so it is ready before any load-time code of the module runs.
constinit std::atomic<const std::filesystem::path*> module_path_cell{nullptr};

}  // namespace

void capture_module_path(HINSTANCE module) {
    // Returns at once when a path is already stored. A failed lookup or allocation leaves the cell
    // null, so a later call may try again.
    if (module_path_cell.load(std::memory_order_acquire) != nullptr) return;
    auto path = com::module_file_name(module);
    if (!path) return;
    const auto* stored = new (std::nothrow) std::filesystem::path(std::move(*path));
    if (stored == nullptr) return;
    const std::filesystem::path* expected = nullptr;
    // Only the first thread to publish wins. A racing loser deletes its own copy, so at most one
    // path is ever stored.
    if (!module_path_cell.compare_exchange_strong(expected, stored, std::memory_order_acq_rel)) delete stored;
}

const std::filesystem::path* captured_module_path() noexcept {
    return module_path_cell.load(std::memory_order_acquire);
}

std::optional<std::filesystem::path> beside_module(const std::filesystem::path& file_name) {
    const auto* module = captured_module_path();
    // The host path is looked up only when no module path was captured.
    return beside_module(module, module == nullptr ? com::host_executable_path() : std::nullopt, file_name);
}

std::optional<std::filesystem::path> beside_module(const std::filesystem::path* module_path,
                                                   const std::optional<std::filesystem::path>& host_path,
                                                   const std::filesystem::path& file_name) {
    std::filesystem::path base;
    if (module_path != nullptr) {
        base = *module_path;
    } else if (host_path) {
        base = *host_path;
    } else {
        return std::nullopt;
    }
    // Swaps the last path component: a base of dir/mod.dll with file a.json gives dir/a.json.
    return base.replace_filename(file_name);
}

}  // namespace orvanta::explorer
