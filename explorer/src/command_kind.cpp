/*
 * Maps each command kind to its fixed class identifier, its command word and its German or English
 * texts, and picks the language from the user's interface language identifier. Every mapping is a
 * switch over the three kinds. kind_of_class runs the class mapping backwards by comparing against
 * each kind's identifier in turn.
 */
#include "orvanta/explorer/command_kind.hpp"

#include "orvanta/com/guid.hpp"
#include "orvanta/com/services.hpp"

namespace orvanta::explorer {

namespace {

constexpr CLSID extract_to_folder_class{0xD4E8E57B, 0x3951, 0x4B25, {0xBE, 0x1F, 0x8A, 0x36, 0xFA, 0xBA, 0x06, 0x12}};
constexpr CLSID compress_class{0x93BD5A41, 0xD345, 0x4467, {0xA2, 0xB2, 0x86, 0x5A, 0x16, 0xFA, 0xA0, 0xB9}};
constexpr CLSID compress_encrypt_class{0xB891C305, 0xDEA6, 0x47EF, {0xA7, 0x01, 0x77, 0x5F, 0x6F, 0x23, 0x06, 0xD3}};

// The primary language sits in the low 10 bits of a language identifier.
constexpr LANGID primary_language_mask = 0x3FF;
constexpr LANGID lang_german = 0x07;

}  // namespace

const CLSID& class_id(CommandKind kind) noexcept {
    switch (kind) {
        case CommandKind::ExtractToFolder: return extract_to_folder_class;
        case CommandKind::Compress: return compress_class;
        case CommandKind::CompressEncrypt: return compress_encrypt_class;
    }
    // Reached only for a value outside the three named kinds, which then shares the first kind's
    // class.
    return extract_to_folder_class;
}

std::optional<CommandKind> kind_of_class(const CLSID& clsid) noexcept {
    // A linear search over three entries. An identifier that matches none gives no kind, and
    // DllGetClassObject then refuses the class.
    for (const CommandKind kind : all_command_kinds) {
        if (com::same_guid(clsid, class_id(kind))) return kind;
    }
    return std::nullopt;
}

std::u16string_view command_word(CommandKind kind) noexcept {
    switch (kind) {
        case CommandKind::ExtractToFolder: return u"extract-to-folder";
        case CommandKind::Compress: return u"compress";
        case CommandKind::CompressEncrypt: return u"compress-encrypt";
    }
    // An empty word for a value outside the three named kinds.
    return {};
}

Language interface_language() {
    // Keeps only the low 10 bits, so any identifier whose low bits equal 0x07, for example 0x0407
    // or 0x0807, gives German.
    return (com::user_interface_language() & primary_language_mask) == lang_german ? Language::German
                                                                                   : Language::English;
}

std::u16string_view title(CommandKind kind, Language language) noexcept {
    const bool german = language == Language::German;
    switch (kind) {
        case CommandKind::ExtractToFolder: return german ? u"In Ordner entpacken" : u"Extract to folder";
        case CommandKind::Compress: return german ? u"Zu .orv komprimieren" : u"Compress to .orv";
        case CommandKind::CompressEncrypt:
            return german ? u"Zu .orv komprimieren und verschl\u00FCsseln" : u"Compress and encrypt to .orv";
    }
    return {};
}

std::u16string_view tooltip(Language language) noexcept {
    return language == Language::German ? u"Orvanta .orv-Archive erstellen und entpacken"
                                        : u"Create and extract Orvanta .orv archives";
}

}  // namespace orvanta::explorer
