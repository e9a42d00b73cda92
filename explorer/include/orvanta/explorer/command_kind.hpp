#pragma once
// The three Explorer commands and what each one is called and sends.

#include <array>
#include <optional>
#include <string_view>

#include "orvanta/com/com_api.hpp"

namespace orvanta::explorer {

enum class CommandKind { ExtractToFolder, Compress, CompressEncrypt };

inline constexpr std::array<CommandKind, 3> all_command_kinds{CommandKind::ExtractToFolder, CommandKind::Compress,
                                                              CommandKind::CompressEncrypt};

// The class identifier of the kind, which is also the command's canonical name.
[[nodiscard]] const CLSID& class_id(CommandKind kind) noexcept;
// The kind whose class identifier this is, if any.
[[nodiscard]] std::optional<CommandKind> kind_of_class(const CLSID& clsid) noexcept;

// The command word that orvanta-shell receives.
[[nodiscard]] std::u16string_view command_word(CommandKind kind) noexcept;

enum class Language { English, German };

// The user's interface language by the rule of the menu texts: German for every
// regional variant of German, English for everything else. Read at every call.
[[nodiscard]] Language interface_language();

[[nodiscard]] std::u16string_view title(CommandKind kind, Language language) noexcept;
[[nodiscard]] std::u16string_view tooltip(Language language) noexcept;

}  // namespace orvanta::explorer
