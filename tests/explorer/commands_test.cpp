// What each command object tells Explorer: titles and tooltip by language, icon,
// canonical name, state and flags.

#include <gtest/gtest.h>

#include "extension_host.hpp"
#include "orvanta/com/runtime_test_access.hpp"
#include "orvanta/explorer/explorer_command.hpp"
#include "orvanta/explorer/module_path.hpp"
#include "support/test_support.hpp"

namespace {

using namespace orvanta::explorer_test;
namespace com = orvanta::com;
using orvanta::explorer::all_command_kinds;
using std::nullopt;

// The fixture loads the extension from a temporary folder whose name contains a blank. The helpers
// call a text getter and hand the result to take_string.
class Commands : public ::testing::Test {
protected:
    orvanta::test::TempDir temp;
    LoadedExtension extension{temp / "Orvanta Tools", false};

    // The helper uses EXPECT_EQ rather than ASSERT_EQ, because the ASSERT macros need a function
    // that returns void.
    std::u16string title(CommandKind kind) {
        LPWSTR text = nullptr;
        EXPECT_EQ(extension.command(kind)->GetTitle(nullptr, &text), S_OK);
        return take_string(text);
    }
    std::u16string tooltip(CommandKind kind) {
        LPWSTR text = nullptr;
        EXPECT_EQ(extension.command(kind)->GetToolTip(nullptr, &text), S_OK);
        return take_string(text);
    }
};

// In each field, nullopt means the environment variable is unset.
struct LocaleCase {
    std::optional<std::string> lc_all;
    std::optional<std::string> lc_messages;
    std::optional<std::string> lang;
    bool german;
};

// The cases show the order: LC_ALL first, then LC_MESSAGES, then LANG, with an empty value treated
// as unset. German is chosen for any value starting with de, such as de, de_CH or de_AT.UTF-8. For
// example, LC_ALL=fr_FR.UTF-8 wins over a German LC_MESSAGES and LANG, so the result is English. C
// and an unset environment both give English.
TEST_F(Commands, TitlesAndTooltipFollowTheInterfaceLanguage) {
    const std::vector<LocaleCase> cases = {
        {nullopt, nullopt, "de_DE.UTF-8", true},
        {nullopt, nullopt, "de_AT.UTF-8", true},
        {nullopt, nullopt, "de_CH", true},
        {nullopt, nullopt, "de", true},
        {nullopt, nullopt, "fr_FR.UTF-8", false},
        {nullopt, nullopt, "en_US.UTF-8", false},
        {nullopt, nullopt, "C", false},
        {nullopt, nullopt, nullopt, false},
        {"de_LU.UTF-8", nullopt, "fr_FR.UTF-8", true},   // LC_ALL comes first
        {"fr_FR.UTF-8", "de_DE", "de_DE", false},
        {nullopt, "de_BE.UTF-8", "en_GB.UTF-8", true},   // then LC_MESSAGES
        {"", "", "de_DE.UTF-8", true},                   // empty counts as unset
    };
    for (const auto& c : cases) {
        // The trace names LANG, LC_ALL and LC_MESSAGES in that order, with "-" for an unset value.
        SCOPED_TRACE(c.lang.value_or("-") + " / " + c.lc_all.value_or("-") + " / " + c.lc_messages.value_or("-"));
        // The locale is set again for each iteration, before any getter is called.
        const ScopedLocale locale(c.lc_all, c.lc_messages, c.lang);
        if (c.german) {
            EXPECT_EQ(title(CommandKind::ExtractToFolder), u"In Ordner entpacken");
            EXPECT_EQ(title(CommandKind::Compress), u"Zu .orv komprimieren");
            EXPECT_EQ(title(CommandKind::CompressEncrypt), u"Zu .orv komprimieren und verschl\u00FCsseln");
            // All command kinds share one tooltip per language.
            for (const auto kind : all_command_kinds) {
                EXPECT_EQ(tooltip(kind), u"Orvanta .orv-Archive erstellen und entpacken");
            }
        } else {
            EXPECT_EQ(title(CommandKind::ExtractToFolder), u"Extract to folder");
            EXPECT_EQ(title(CommandKind::Compress), u"Compress to .orv");
            EXPECT_EQ(title(CommandKind::CompressEncrypt), u"Compress and encrypt to .orv");
            for (const auto kind : all_command_kinds) {
                EXPECT_EQ(tooltip(kind), u"Create and extract Orvanta .orv archives");
            }
        }
    }
}

// The lengths check the decoding. "Zu .orv komprimieren und " is 25 units, so "verschl" starts at
// 25 and the umlaut is at 32. The 13 units of "verschlüsseln" end the text at 38. A two-byte UTF-8
// sequence copied unit by unit would give 39 instead.
TEST_F(Commands, TheUmlautArrivesAsOneUtf16Unit) {
    const ScopedLocale locale(nullopt, nullopt, "de_AT.UTF-8");
    const std::u16string text = title(CommandKind::CompressEncrypt);
    ASSERT_EQ(text.size(), 38u);
    EXPECT_EQ(text[32], char16_t{0x00FC});
    EXPECT_EQ(text.substr(25), u"verschl\u00FCsseln");
}

// The same command object returns different titles as the locale changes, so the language is not
// fixed when the object is created.
TEST_F(Commands, LanguageIsReadAgainAtEveryCall) {
    const auto command = extension.command(CommandKind::Compress);
    LPWSTR text = nullptr;
    {
        const ScopedLocale locale(nullopt, nullopt, "de_DE.UTF-8");
        ASSERT_EQ(command->GetTitle(nullptr, &text), S_OK);
        EXPECT_EQ(take_string(text), u"Zu .orv komprimieren");
    }
    {
        const ScopedLocale locale(nullopt, nullopt, "en_US.UTF-8");
        ASSERT_EQ(command->GetTitle(nullptr, &text), S_OK);
        EXPECT_EQ(take_string(text), u"Compress to .orv");
    }
}

// The icon string is the path of orvanta.ico in the extension folder, followed by ",0", the icon
// index.
TEST_F(Commands, IconLiesBesideTheModule) {
    for (const auto kind : all_command_kinds) {
        LPWSTR icon = nullptr;
        ASSERT_EQ(extension.command(kind)->GetIcon(nullptr, &icon), S_OK);
        EXPECT_EQ(take_string(icon), com::from_utf8_lossy((extension.folder() / "orvanta.ico").string() + ",0"));
    }
}

TEST(CommandIcon, FolderNameThatIsNotUnicodeShowsReplacementCharacters) {
    const orvanta::test::TempDir temp;
    // A folder name holding the byte 0xFF is not valid UTF-8. The expectation shows that byte as
    // the single replacement character U+FFFD.
    const LoadedExtension extension(temp / "bad\xFF" "name", false);
    LPWSTR icon = nullptr;
    ASSERT_EQ(extension.command(CommandKind::Compress)->GetIcon(nullptr, &icon), S_OK);
    EXPECT_EQ(take_string(icon), com::from_utf8_lossy(temp.path().string()) + u"/bad\uFFFDname/orvanta.ico,0");
}

// Linked straight into this program, the module's code never sees a load-time
// capture, so it falls back to the host's executable.
TEST(CommandIcon, WithoutModulePathTheHostExecutableFolderIsUsed) {
    // The precondition is that nothing was captured, which is what forces the fallback.
    ASSERT_EQ(orvanta::explorer::captured_module_path(), nullptr);
    ComPtr<IExplorerCommand> command;
    ASSERT_EQ(orvanta::explorer::ExplorerCommand::create(&com::iid_explorer_command, command.out(),
                                                        CommandKind::Compress),
              S_OK);
    LPWSTR icon = nullptr;
    ASSERT_EQ(command->GetIcon(nullptr, &icon), S_OK);
    // On Linux, /proc/self/exe links to the running executable, so its parent is the host's
    // folder.
    const auto host = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(take_string(icon), com::from_utf8_lossy(host.parent_path().string()) + u"/orvanta.ico,0");
}

// The folder of the module path is used if one is given, then the host's folder. With neither, the
// result is nullopt.
TEST(BesideModule, ModuleFirstThenHostThenNothing) {
    const std::filesystem::path module = "/opt/tools/orvanta-explorer.so";
    EXPECT_EQ(orvanta::explorer::beside_module(&module, "/usr/bin/host", "orvanta.ico"), "/opt/tools/orvanta.ico");
    EXPECT_EQ(orvanta::explorer::beside_module(nullptr, "/usr/bin/host", "orvanta.ico"), "/usr/bin/orvanta.ico");
    EXPECT_EQ(orvanta::explorer::beside_module(nullptr, nullopt, "orvanta.ico"), nullopt);
}

// Each class identifier passed to get_class_object must yield a factory whose command reports that
// same GUID as its canonical name.
TEST_F(Commands, CanonicalNamesAreTheClassIdentifiers) {
    const std::vector<std::pair<CommandKind, GUID>> cases = {
        {CommandKind::ExtractToFolder,
         {0xD4E8E57B, 0x3951, 0x4B25, {0xBE, 0x1F, 0x8A, 0x36, 0xFA, 0xBA, 0x06, 0x12}}},
        {CommandKind::Compress, {0x93BD5A41, 0xD345, 0x4467, {0xA2, 0xB2, 0x86, 0x5A, 0x16, 0xFA, 0xA0, 0xB9}}},
        {CommandKind::CompressEncrypt,
         {0xB891C305, 0xDEA6, 0x47EF, {0xA7, 0x01, 0x77, 0x5F, 0x6F, 0x23, 0x06, 0xD3}}},
    };
    for (const auto& [kind, clsid] : cases) {
        ComPtr<IClassFactory> factory;
        ASSERT_EQ(extension.get_class_object(&clsid, &com::iid_class_factory, factory.out()), S_OK);
        ComPtr<IExplorerCommand> command;
        ASSERT_EQ(factory->CreateInstance(nullptr, com::iid_explorer_command, command.out()), S_OK);
        GUID name{};
        ASSERT_EQ(command->GetCanonicalName(&name), S_OK);
        EXPECT_TRUE(com::same_guid(name, clsid));
    }
}

// GetState must report ECS_ENABLED for a null, empty, one-item or two-item selection, whether slow
// is TRUE or FALSE. state starts as ECS_HIDDEN and flags as ECF_HASSUBCOMMANDS, so a getter that
// left them untouched would fail.
TEST_F(Commands, EnabledForEverySelectionWithoutSubCommands) {
    FakeItem archive(u"/data/a.orv");
    FakeItem folder(u"/data/folder");
    FakeItemArray one({&archive});
    FakeItemArray two({&archive, &folder});
    FakeItemArray none({});
    for (const auto kind : all_command_kinds) {
        const auto command = extension.command(kind);
        for (IShellItemArray* items : std::initializer_list<IShellItemArray*>{nullptr, &none, &one, &two}) {
            for (const BOOL slow : {TRUE, FALSE}) {
                EXPCMDSTATE state = ECS_HIDDEN;
                EXPECT_EQ(command->GetState(items, slow, &state), S_OK);
                EXPECT_EQ(state, ECS_ENABLED);
            }
        }
        EXPCMDFLAGS flags = ECF_HASSUBCOMMANDS;
        EXPECT_EQ(command->GetFlags(&flags), S_OK);
        EXPECT_EQ(flags, ECF_DEFAULT);
        // sub is preset to a non-null value, so the test sees EnumSubCommands write nullptr even
        // while refusing.
        IEnumExplorerCommand* sub = reinterpret_cast<IEnumExplorerCommand*>(&flags);
        EXPECT_EQ(command->EnumSubCommands(&sub), E_NOTIMPL);
        EXPECT_EQ(sub, nullptr);
    }
    // No reference on the item is left held, and none of its forms was requested.
    EXPECT_EQ(archive.outstanding(), 0u);
    EXPECT_TRUE(archive.forms_asked().empty());  // the selection is not looked at
}

TEST_F(Commands, FailedStringCopyLeavesTheOutPointerAsItWas) {
#ifdef ORVANTA_FAULT_INJECTION
    // With fault injection built in, the next task allocation fails. Each getter must then return
    // E_OUTOFMEMORY, leave the out pointer unchanged, and succeed on the following call.
    const auto command = extension.command(CommandKind::CompressEncrypt);
    using Getter = HRESULT (STDMETHODCALLTYPE IExplorerCommand::*)(IShellItemArray*, LPWSTR*);
    for (const Getter getter : {&IExplorerCommand::GetTitle, &IExplorerCommand::GetIcon,
                                &IExplorerCommand::GetToolTip}) {
        // The marker pointer is only compared, never dereferenced.
        auto* const before = reinterpret_cast<LPWSTR>(0x5a5a5a5a);
        LPWSTR text = before;
        OrvantaComFailTaskAllocations(1);
        EXPECT_EQ((command.get()->*getter)(nullptr, &text), E_OUTOFMEMORY);
        EXPECT_EQ(text, before);
        ASSERT_EQ((command.get()->*getter)(nullptr, &text), S_OK);
        EXPECT_FALSE(take_string(text).empty());
    }
#else
    GTEST_SKIP() << "needs ORVANTA_FAULT_INJECTION";
#endif
}

// Every getter with an out pointer refuses null with E_POINTER. EnumSubCommands answers E_NOTIMPL
// even then.
TEST_F(Commands, NullOutPointersAreRefused) {
    const auto command = extension.command(CommandKind::ExtractToFolder);
    EXPECT_EQ(command->GetTitle(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(command->GetIcon(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(command->GetToolTip(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(command->GetCanonicalName(nullptr), E_POINTER);
    EXPECT_EQ(command->GetState(nullptr, TRUE, nullptr), E_POINTER);
    EXPECT_EQ(command->GetFlags(nullptr), E_POINTER);
    EXPECT_EQ(command->EnumSubCommands(nullptr), E_NOTIMPL);
}

}  // namespace
