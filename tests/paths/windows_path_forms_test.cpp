// Local paths in the forms Windows parses: both slashes separate, and drive,
// share, device and verbatim prefixes are roots. Where the platform's paths
// treat a backslash as an ordinary character, these forms mean other things,
// so the cases run only where the backslash is the separator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvanta/core/paths/archive_path.hpp"

namespace {

using orvanta::core::archive_path_from_local;
using orvanta::core::Error;
using orvanta::core::join_archive_path;
using orvanta::core::NativePath;
using orvanta::core::Result;

bool backslash_separates() { return NativePath::preferred_separator == NativePath::value_type('\\'); }

TEST(WindowsPathForms, LocalPathsBecomeArchivePaths) {
    if (!backslash_separates()) GTEST_SKIP() << "a backslash is an ordinary character in this system's paths";
    struct Case {
        NativePath local;
        Result<std::string> expected;
    };
    const auto unsafe = [](std::string text) { return std::unexpected(Error::unsafe_path(std::move(text))); };
    const std::vector<Case> cases = {
        {L"in\\file.txt", "in/file.txt"},
        {L".\\in\\.\\file.txt", "in/file.txt"},
        {L"in\\\\file.txt", "in/file.txt"},
        {L"in/file.txt", "in/file.txt"},
        {L"in\\file.txt\\", "in/file.txt"},
        {L"in/sub\\file.txt", "in/sub/file.txt"},
        // Roots, prefixes and parent references: the whole path as display text.
        {L"..\\x", unsafe("..\\x")},
        {L"in\\..\\x", unsafe("in\\..\\x")},
        {L"\\x", unsafe("\\x")},
        {L"C:x", unsafe("C:x")},
        {L"C:\\x", unsafe("C:\\x")},
        {L"\\\\server\\share\\x", unsafe("\\\\server\\share\\x")},
        {L"\\\\?\\C:\\x", unsafe("\\\\?\\C:\\x")},
        {L"\\\\.\\pipe\\x", unsafe("\\\\.\\pipe\\x")},
        // At the start a:b is drive a: and the relative name b; further in it is one name with a colon.
        {L"a:b", unsafe("a:b")},
        {L"dir\\a:b\\c", unsafe("a:b")},
        {L"dir\\file.txt:stream", unsafe("file.txt:stream")},
        // An unpaired surrogate cannot become UTF-8: the whole path, as a path.
        {std::wstring(L"in\\") + wchar_t(0xD800) + L".txt",
         std::unexpected(Error::non_utf8_path(std::wstring(L"in\\") + wchar_t(0xD800) + L".txt"))},
        // Nothing left.
        {L".\\", unsafe(".\\")},
        {L".\\.", unsafe(".\\.")},
    };
    for (const auto& c : cases) {
        const Result<std::string> got = archive_path_from_local(c.local);
        EXPECT_EQ(got, c.expected) << c.local << " gave " << (got ? *got : got.error().diagnostic());
    }
}

TEST(WindowsPathForms, JoinUsesTheBackslash) {
    if (!backslash_separates()) GTEST_SKIP() << "a backslash is an ordinary character in this system's paths";
    struct Case {
        NativePath destination;
        std::string archive_path;
        NativePath joined;
    };
    const std::vector<Case> cases = {
        {L"C:\\dest", "a/b/c", L"C:\\dest\\a\\b\\c"},
        {L"C:\\dest\\", "a", L"C:\\dest\\a"},
        {L"\\\\?\\C:\\dest", "x..y/CON", L"\\\\?\\C:\\dest\\x..y\\CON"},
        {L"\\\\server\\share\\out", "a /b.", L"\\\\server\\share\\out\\a \\b."},
    };
    for (const auto& c : cases) {
        const auto joined = join_archive_path(c.destination, c.archive_path);
        ASSERT_TRUE(joined) << c.archive_path;
        EXPECT_EQ(joined->native(), c.joined.native()) << c.archive_path;
    }
}

}  // namespace
