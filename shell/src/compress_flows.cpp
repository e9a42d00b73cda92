// "compress" and "compress-encrypt": one new archive beside the first input.
#include "orvanta/core/writer.hpp"
#include "orvanta/platform/system.hpp"
#include "orvanta/platform/text.hpp"
#include "orvanta/shell/flows.hpp"
#include "orvanta/shell/output_naming.hpp"
#include "orvanta/shell/password_prompt.hpp"

namespace orvanta::shell {

namespace {

ShellResult<void> compress_with(const std::vector<NativePath>& inputs, std::optional<core::SecretBytes> password) {
    const bool encrypted = password.has_value();
    // Named only now: for the encrypted flow the dialog has closed, so a name
    // freed or taken while it was open is seen.
    auto archive = archive_path_for_inputs(inputs);
    if (!archive) return std::unexpected(archive.error());

    core::WriteOptions options;
    options.password = std::move(password);
    options.compression = core::Compression::Zstd;
    auto manifest = core::create_archive(*archive, inputs, std::move(options));
    if (!manifest) return std::unexpected(ShellError::from_error(manifest.error()));

    platform::write_stdout(std::string(encrypted ? "created encrypted " : "created ") +
                           platform::display_text(*archive) + " with " +
                           std::to_string(manifest->entries.size()) + " entries\n");
    return {};
}

ShellResult<void> require_inputs(const std::vector<NativePath>& inputs) {
    if (inputs.empty()) return std::unexpected(ShellError::from_message("at least one path is required"));
    return {};
}

}  // namespace

ShellResult<void> compress_flow(const std::vector<NativePath>& inputs) {
    if (auto ok = require_inputs(inputs); !ok) return ok;
    return compress_with(inputs, std::nullopt);
}

ShellResult<void> compress_encrypt_flow(const std::vector<NativePath>& inputs) {
    if (auto ok = require_inputs(inputs); !ok) return ok;
    auto password = ask_password(/*confirm=*/true);
    if (!password) return std::unexpected(password.error());
    return compress_with(inputs, std::move(*password));
}

}  // namespace orvanta::shell
