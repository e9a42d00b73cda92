#include "win32.hpp"

#include <winternl.h>

#include <algorithm>

#include "../common/native_zone_mark.hpp"
#include "orvanta/platform/zone_mark.hpp"

namespace orvanta::platform::native {

namespace {

using win32::OwnedHandle;

// The stream is opened relative to the file's own handle (a name that is only
// ":stream"), so it belongs to the object that handle refers to, whatever
// stands at the file's path by now. This is the one place where this backend
// opens an alternate data stream; child names with a colon stay refused.
IoResult<OwnedHandle> open_zone_stream(HANDLE file, ACCESS_MASK access, ULONG disposition) {
    static constexpr wchar_t stream_name[] = L":Zone.Identifier";
    UNICODE_STRING object_name;
    object_name.Buffer = const_cast<wchar_t*>(stream_name);
    object_name.Length = static_cast<USHORT>((std::size(stream_name) - 1) * sizeof(wchar_t));
    object_name.MaximumLength = object_name.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &object_name, OBJ_CASE_INSENSITIVE, file, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE h = nullptr;
    const NTSTATUS status = ::NtCreateFile(&h, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, disposition,
                                           FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (status < 0) return std::unexpected(win32::os_error(::RtlNtStatusToDosError(status)));
    return OwnedHandle(h);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> read_zone_mark(const File& file) {
    auto stream = open_zone_stream(file.native_handle(), FILE_READ_DATA, FILE_OPEN);
    if (!stream) return std::nullopt;
    // One byte past the limit tells an oversized mark from one that just fits.
    std::vector<std::uint8_t> mark(kMaxZoneMarkSize + 1);
    std::size_t filled = 0;
    while (filled < mark.size()) {
        DWORD got = 0;
        if (!::ReadFile(stream->get(), mark.data() + filled, static_cast<DWORD>(mark.size() - filled), &got, nullptr)) {
            return std::nullopt;
        }
        if (got == 0) break;
        filled += got;
    }
    mark.resize(filled);
    return mark;
}

IoResult<void> write_zone_mark(const File& file, std::span<const std::uint8_t> mark) {
    auto stream = open_zone_stream(file.native_handle(), FILE_WRITE_DATA, FILE_OVERWRITE_IF);
    if (!stream) return std::unexpected(stream.error());
    while (!mark.empty()) {
        DWORD put = 0;
        const auto want = static_cast<DWORD>(std::min<std::size_t>(mark.size(), 1u << 30));
        if (!::WriteFile(stream->get(), mark.data(), want, &put, nullptr)) return std::unexpected(win32::last_error());
        if (put == 0) return std::unexpected(IoError::bare(IoErrorKind::WriteZero));
        mark = mark.subspan(put);
    }
    return {};
}

}  // namespace orvanta::platform::native
