// What the command objects tell Explorer on Windows: titles and tooltip in the
// interface language, and the icon beside the module, which the system can load.
//
// The language is the process's own; scripts/windows/ci.sh runs these cases
// again under German and other locales, naming the language identifier it
// expects in ORVANTA_TEST_UI_LANGUAGE (hexadecimal).

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>

#include "support/test_support.hpp"
#include "windows_host.hpp"

namespace {

using namespace orvanta::explorer_test;
using orvanta::explorer::all_command_kinds;

class Commands : public ::testing::Test {
protected:
    orvanta::test::TempDir temp;
    LoadedExtension extension{temp / "Orvanta Tools", false};

    std::u16string text(CommandKind kind, HRESULT (STDMETHODCALLTYPE IExplorerCommand::*getter)(IShellItemArray*,
                                                                                                LPWSTR*)) {
        LPWSTR out = nullptr;
        EXPECT_EQ((extension.command(kind).get()->*getter)(nullptr, &out), S_OK);
        return take_string(out);
    }
};

TEST_F(Commands, TitlesAndTooltipFollowTheInterfaceLanguage) {
    const LANGID language = ::GetUserDefaultUILanguage();
    if (const char* expected = std::getenv("ORVANTA_TEST_UI_LANGUAGE")) {
        // The locale the run was started with must really have reached the process.
        ASSERT_EQ(language, std::strtoul(expected, nullptr, 16));
    }
    const bool german = (language & 0x3FF) == 7;
    SCOPED_TRACE("language " + std::to_string(language));
    const std::vector<std::pair<CommandKind, std::u16string>> titles =
        german ? std::vector<std::pair<CommandKind, std::u16string>>{
                     {CommandKind::ExtractToFolder, u"In Ordner entpacken"},
                     {CommandKind::Compress, u"Zu .orv komprimieren"},
                     {CommandKind::CompressEncrypt, u"Zu .orv komprimieren und verschl\u00FCsseln"}}
               : std::vector<std::pair<CommandKind, std::u16string>>{
                     {CommandKind::ExtractToFolder, u"Extract to folder"},
                     {CommandKind::Compress, u"Compress to .orv"},
                     {CommandKind::CompressEncrypt, u"Compress and encrypt to .orv"}};
    const std::u16string tooltip =
        german ? u"Orvanta .orv-Archive erstellen und entpacken" : u"Create and extract Orvanta .orv archives";
    for (const auto& [kind, title] : titles) {
        EXPECT_EQ(text(kind, &IExplorerCommand::GetTitle), title);
        EXPECT_EQ(text(kind, &IExplorerCommand::GetToolTip), tooltip);
    }
}

TEST_F(Commands, IconLiesBesideTheModule) {
    const fs::path module = loaded_module_path(extension);
    ASSERT_TRUE(fs::equivalent(module, extension.library()));
    for (const auto kind : all_command_kinds) {
        EXPECT_EQ(text(kind, &IExplorerCommand::GetIcon), expected_icon_location(module.parent_path()));
    }
}

// The icon location as Explorer would use it: a file the system loads as an
// icon, in every size it ships.
TEST_F(Commands, IconFileLoadsInEverySize) {
    const std::u16string location = text(CommandKind::Compress, &IExplorerCommand::GetIcon);
    ASSERT_GE(location.size(), 2u);
    ASSERT_EQ(location.substr(location.size() - 2), u",0");
    const std::wstring path(location.begin(), location.end() - 2);

    const std::string bytes = orvanta::test::read_file(path);
    ASSERT_GE(bytes.size(), 6u);
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes.at(i)); };
    ASSERT_EQ(byte(2) | byte(3) << 8, 1) << "not an icon file";
    std::vector<int> sizes;
    for (int i = 0; i < (byte(4) | byte(5) << 8); ++i) sizes.push_back(byte(6 + 16 * i) == 0 ? 256 : byte(6 + 16 * i));
    EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 256}));

    for (const int size : sizes) {
        SCOPED_TRACE(size);
        auto* icon = static_cast<HICON>(::LoadImageW(nullptr, path.c_str(), IMAGE_ICON, size, size, LR_LOADFROMFILE));
        ASSERT_NE(icon, nullptr) << "error " << ::GetLastError();
        ICONINFO info{};
        ASSERT_TRUE(::GetIconInfo(icon, &info));
        BITMAP bitmap{};
        ASSERT_NE(::GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap), 0);
        EXPECT_EQ(bitmap.bmWidth, size);
        if (info.hbmColor != nullptr) ::DeleteObject(info.hbmColor);
        ::DeleteObject(info.hbmMask);
        ::DestroyIcon(icon);
    }
}

}  // namespace
