/*
 * Implements the shared Windows helpers: path preparation for Win32 calls, UTF-8 and UTF-16
 * conversion, and reading and setting file metadata through an open handle. open_for_attributes
 * applies call_path before CreateFileW. metadata_of, set_last_write and set_readonly_attribute
 * work on a handle opened with suitable access, such as one from open_for_attributes. FILETIME
 * values are converted to and from Unix seconds through the same tick and epoch constants.
 */
#include "win32.hpp"

#include <vector>

#include "orvanta/platform/text.hpp"

namespace orvanta::platform::win32 {

namespace {

// CreateDirectoryW stops at MAX_PATH - 12 characters, the other calls at MAX_PATH.
constexpr std::size_t long_path_threshold = MAX_PATH - 12;

// substr clamps to the string's end, so a shorter s simply compares unequal.
bool starts_with(std::wstring_view s, std::wstring_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Callers pass a scalar value, with unpaired surrogates already swapped for U+FFFD. For 0xE9 the
// two-byte branch writes 0xC3 0xA9.
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

constexpr std::int64_t ticks_per_second = 10'000'000;
// Seconds from 1601-01-01 (FILETIME zero) to 1970-01-01.
constexpr std::int64_t epoch_gap_seconds = 11'644'473'600;

}  // namespace

std::wstring call_path(const NativePath& path) {
    const std::wstring& s = path.native();
    // Paths below 248 characters, and those already in device or extended form, go through as they
    // are.
    if (s.size() < long_path_threshold || starts_with(s, L"\\\\?\\") || starts_with(s, L"\\\\.\\")) return s;
    const DWORD need = ::GetFullPathNameW(s.c_str(), 0, nullptr, nullptr);
    if (need == 0) return s;
    std::wstring full(need, L'\0');
    const DWORD got = ::GetFullPathNameW(s.c_str(), need, full.data(), nullptr);
    // The sizing call counts the terminator and the filling call does not, so success gives got
    // below need; any other result falls back to the unchanged path.
    if (got == 0 || got >= need) return s;
    full.resize(got);
    // A UNC path \\server\share\x becomes \\?\UNC\server\share\x.
    if (starts_with(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::string utf8_lossy_from_wide(std::wstring_view wide) {
    std::string out;
    // One UTF-8 byte per UTF-16 unit is only a lower bound on the output size.
    out.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const std::uint32_t u = static_cast<std::uint16_t>(wide[i]);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < wide.size()) {
            const std::uint32_t low = static_cast<std::uint16_t>(wide[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        append_utf8(out, (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u);
    }
    return out;
}

std::wstring wide_from_utf8(std::string_view utf8) {
    // Ill-formed parts become U+FFFD first, so the decoding below only sees whole sequences.
    const std::string clean = utf8_lossy(utf8);
    std::wstring out;
    out.reserve(clean.size());
    for (std::size_t i = 0; i < clean.size();) {
        const auto b0 = static_cast<std::uint8_t>(clean[i]);
        // The lead byte alone fixes the length because the cleaned input holds only whole
        // sequences. The mask 0xFF >> (len + 1) keeps 5, 4 or 3 payload bits for lengths 2, 3 and
        // 4.
        const std::size_t len = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
        std::uint32_t cp = len == 1 ? b0 : (b0 & (0xFF >> (len + 1)));
        for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<std::uint8_t>(clean[i + k]) & 0x3F);
        i += len;
        // Code points above U+FFFF become a surrogate pair: U+1F600 is 0xF600 after the
        // subtraction, which gives D83D and DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (cp >> 10));
            out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<wchar_t>(cp);
        }
    }
    return out;
}

IoResult<OwnedHandle> open_for_attributes(const NativePath& path, DWORD access, bool follow) {
    // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open a directory. Without follow, the handle
    // refers to a link itself rather than to its target.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    OwnedHandle h(::CreateFileW(call_path(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, flags, nullptr));
    if (!h) return std::unexpected(last_error());
    return h;
}

IoResult<Metadata> metadata_of(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) return std::unexpected(last_error());
    DWORD tag = 0;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        FILE_ATTRIBUTE_TAG_INFO tag_info{};
        // The reparse tag is only fetched for a reparse point; otherwise it stays 0 and
        // is_name_surrogate returns false.
        if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag_info, sizeof tag_info)) {
            return std::unexpected(last_error());
        }
        tag = tag_info.ReparseTag;
    }
    Metadata m;
    m.is_link = is_name_surrogate(info.dwFileAttributes, tag);
    m.is_directory = !m.is_link && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    m.readonly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    // Only directories that are not links report size 0.
    m.size = m.is_directory ? 0 : (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    const std::uint64_t raw =
        (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
    // FILETIME counts 100 ns ticks from 1601; anything above INT64_MAX is not a valid time.
    const auto ticks = static_cast<std::int64_t>(raw & 0x7FFF'FFFF'FFFF'FFFFull);
    const std::int64_t whole = ticks / ticks_per_second;
    m.modified_seconds = whole - epoch_gap_seconds;
    // With ticks = 116444736015000000 (1.5 s after 1970), whole is 11644473601, so
    // modified_seconds is 1 and modified_nanos is 500000000.
    m.modified_nanos = static_cast<std::uint32_t>((ticks - whole * ticks_per_second) * 100);
    return m;
}

bool filetime_from_unix(std::int64_t unix_seconds, FILETIME& out) {
    constexpr std::int64_t max_seconds = INT64_MAX / ticks_per_second - epoch_gap_seconds;
    // The lower bound rejects any time at or before 1601, which includes the FILETIME zero. The
    // upper bound keeps the multiplication below INT64_MAX.
    if (unix_seconds <= -epoch_gap_seconds || unix_seconds > max_seconds) return false;
    const auto ticks = static_cast<std::uint64_t>((unix_seconds + epoch_gap_seconds) * ticks_per_second);
    out.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFF'FFFFu);
    out.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return true;
}

IoResult<void> set_last_write(HANDLE handle, std::int64_t unix_seconds) {
    FILETIME ft{};
    // Out-of-range times are reported as ERROR_INVALID_PARAMETER, which kind_of_os_error places
    // under InvalidInput.
    if (!filetime_from_unix(unix_seconds, ft)) return std::unexpected(os_error(ERROR_INVALID_PARAMETER));
    if (!::SetFileTime(handle, nullptr, nullptr, &ft)) return std::unexpected(last_error());
    return {};
}

IoResult<void> set_readonly_attribute(HANDLE handle, bool readonly) {
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
        return std::unexpected(last_error());
    }
    DWORD attributes = basic.FileAttributes;
    attributes = readonly ? (attributes | FILE_ATTRIBUTE_READONLY) : (attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
    // When the flag is already as asked, nothing is written.
    if (attributes == basic.FileAttributes) return {};
    FILE_BASIC_INFO change{};  // zero times: leave them as they are
    // A file left with no attributes at all is given FILE_ATTRIBUTE_NORMAL instead of a zero
    // field.
    change.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    if (!::SetFileInformationByHandle(handle, FileBasicInfo, &change, sizeof change)) {
        return std::unexpected(last_error());
    }
    return {};
}

}  // namespace orvanta::platform::win32
