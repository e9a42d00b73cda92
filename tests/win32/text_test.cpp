/*
 * Tests of text conversion for wide native paths (display_text, quoted_form, to_utf8 and
 * from_utf8), checked against a table of names. Further tests cover how raw system error codes map
 * to IoErrorKind and to messages.
 */
#include <gtest/gtest.h>

#include <string>

#include "orvanta/platform/io_error.hpp"
#include "orvanta/platform/text.hpp"

namespace {

using orvanta::platform::NativePath;
namespace p = orvanta::platform;

// One table row: display is the expected display_text result, quoted the escaped quoted_form, and
// valid whether to_utf8 succeeds.
struct TextCase {
    const char* name;
    std::wstring wide;
    std::string display;
    std::string quoted;
    bool valid;
};

TEST(Win32Text, FormsOfWidePaths) {
    const TextCase cases[] = {
        {"plain", L"C:\\dir\\file.txt", "C:\\dir\\file.txt", "\"C:\\\\dir\\\\file.txt\"", true},
        {"non-BMP pair", L"a\xD83D\xDE00z", "a\xF0\x9F\x98\x80z", "\"a\xF0\x9F\x98\x80z\"", true},
        {"accented", L"caf\xE9", "caf\xC3\xA9", "\"caf\xC3\xA9\"", true},
        {"lone high surrogate", L"x\xD800y", "x\xEF\xBF\xBDy", "\"x\\u{d800}y\"", false},
        {"lone low surrogate at end", L"x\xDC01", "x\xEF\xBF\xBD", "\"x\\u{dc01}\"", false},
        {"reversed pair", L"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD", "\"\\u{de00}\\u{d83d}\"", false},
        {"controls and quote", L"a\tb\"c\x01", "a\tb\"c\x01", "\"a\\tb\\\"c\\u{1}\"", true},
    };
    for (const auto& c : cases) {
        const NativePath path(c.wide);
        EXPECT_EQ(p::display_text(path), c.display) << c.name;
        EXPECT_EQ(p::quoted_form(path), c.quoted) << c.name;
        EXPECT_EQ(p::to_utf8(path).has_value(), c.valid) << c.name;
        if (c.valid) {
            EXPECT_EQ(*p::to_utf8(path), c.display) << c.name;
            EXPECT_EQ(p::from_utf8(c.display).native(), c.wide) << c.name;
        }
    }
}

TEST(Win32Text, FromUtf8ReplacesIllFormedBytes) {
    // The ill-formed byte becomes one U+FFFD while its neighbours stay.
    EXPECT_EQ(p::from_utf8("a\xFF" "b").native(), std::wstring(L"a\xFFFD" L"b"));
}

TEST(Win32Text, SystemErrorsCarryCodeAndKind) {
    const struct {
        int code;
        p::IoErrorKind kind;
    } cases[] = {
        {2, p::IoErrorKind::NotFound},           // ERROR_FILE_NOT_FOUND
        {3, p::IoErrorKind::NotFound},           // ERROR_PATH_NOT_FOUND
        {5, p::IoErrorKind::PermissionDenied},   // ERROR_ACCESS_DENIED
        {80, p::IoErrorKind::AlreadyExists},     // ERROR_FILE_EXISTS
        {183, p::IoErrorKind::AlreadyExists},    // ERROR_ALREADY_EXISTS
        {112, p::IoErrorKind::StorageFull},      // ERROR_DISK_FULL
        {145, p::IoErrorKind::DirectoryNotEmpty},
        {87, p::IoErrorKind::InvalidInput},      // ERROR_INVALID_PARAMETER
        {1234567, p::IoErrorKind::Other},
    };
    for (const auto& c : cases) {
        // from_os builds an error from a raw code; an unknown code such as 1234567 maps to Other.
        const auto e = p::IoError::from_os(c.code);
        EXPECT_EQ(e.kind(), c.kind) << c.code;
        const std::string suffix = " (os error " + std::to_string(c.code) + ")";
        const std::string message = e.message();
        // The message must hold system text before the suffix, so it is longer than the suffix
        // alone.
        ASSERT_GT(message.size(), suffix.size()) << c.code;
        EXPECT_EQ(message.substr(message.size() - suffix.size()), suffix) << message;
        // The system's text, without its line break.
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        EXPECT_EQ(message.find('\r'), std::string::npos) << message;
    }
}

}  // namespace
