// "extract-here" and "extract-to-folder": every entry of one archive, into the
// archive's own folder or into a new folder beside it.
#include "orvanta/core/extraction.hpp"
#include "orvanta/core/reader.hpp"
#include "orvanta/platform/file.hpp"
#include "orvanta/platform/memory.hpp"
#include "orvanta/platform/system.hpp"
#include "orvanta/platform/text.hpp"
#include "orvanta/shell/flows.hpp"
#include "orvanta/shell/output_naming.hpp"
#include "orvanta/shell/password_prompt.hpp"

namespace orvanta::shell {

namespace {

ShellError core_failure(const core::Error& error) { return ShellError::from_error(error); }

ShellResult<void> extract_into(const NativePath& archive, const NativePath& destination) {
    auto password = password_if_encrypted(archive);
    if (!password) return std::unexpected(password.error());

    core::ExtractOptions options;
    options.password = std::move(*password);
    options.overwrite = false;
    auto summary = core::extract_archive(archive, destination, std::move(options));
    if (!summary) return std::unexpected(core_failure(summary.error()));

    platform::write_stdout("extracted " + std::to_string(summary->files) + " files and " +
                           std::to_string(summary->directories) + " directories to " +
                           platform::display_text(destination) + "\n");
    return {};
}

}  // namespace

ShellResult<std::optional<core::SecretBytes>> password_if_encrypted(const NativePath& archive) {
    bool encrypted = false;
    {
        // The whole archive is validated before any dialog is shown; the file is
        // closed again before the dialog opens.
        auto file = platform::File::open_read(archive);
        if (!file) return std::unexpected(core_failure(core::Error(file.error())));
        auto manifest = core::open_archive(*file);
        if (!manifest) return std::unexpected(core_failure(manifest.error()));
        encrypted = core::is_encrypted(*manifest);
    }
    // The extraction reads the manifest again; without this the heap would
    // still hold this copy's freed records when the next copy is made.
    platform::release_free_heap();
    if (!encrypted) return std::optional<core::SecretBytes>{};
    auto password = ask_password(/*confirm=*/false);
    if (!password) return std::unexpected(password.error());
    return std::optional<core::SecretBytes>(std::move(*password));
}

ShellResult<void> extract_here_flow(const NativePath& archive) {
    NativePath destination = archive.parent_path();
    if (destination.empty()) destination = ".";
    return extract_into(archive, destination);
}

ShellResult<void> extract_to_folder_flow(const NativePath& archive) {
    // The folder is named before the dialog is shown; nothing is created yet.
    auto destination = folder_path_for_archive(archive);
    if (!destination) return std::unexpected(destination.error());
    return extract_into(archive, *destination);
}

}  // namespace orvanta::shell
