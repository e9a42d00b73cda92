/*
 * Implements File on Windows as an owned HANDLE from CreateFileW, opened either for exclusive
 * creation or for shared reading. Reads, writes and seeks go through Win32 calls that report
 * failures as IoError built from the error code. A null handle means closed, and moves, the
 * destructor and close() all keep to that. Creation and writes consult fault::check first.
 */
#include "win32.hpp"

#include <algorithm>

#include "orvanta/platform/fault_injection.hpp"
#include "orvanta/platform/file.hpp"

namespace orvanta::platform {

using win32::last_error;

namespace {
// ReadFile and WriteFile take a DWORD length; larger buffers go in parts.
constexpr std::size_t max_transfer = 1u << 30;
}  // namespace

IoResult<File> File::create_new(const NativePath& path) {
    if (auto injected = fault::check(fault::Operation::Create)) return std::unexpected(*injected);
    // Opening the reparse point itself means a link standing at the name makes
    // CREATE_NEW fail instead of creating the file at the link's target.
    HANDLE h = ::CreateFileW(win32::call_path(path).c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
    return File(h);
}

namespace {
HANDLE open_shared_for_reading(const NativePath& path) {
    // All sharing modes are granted, so other processes may keep writing, renaming or deleting the
    // file while it is read.
    return ::CreateFileW(win32::call_path(path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}
}  // namespace

IoResult<File> File::open_read(const NativePath& path) {
    HANDLE h = open_shared_for_reading(path);
    if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
    return File(h);
}

std::optional<File> File::open_regular_for_reading(const NativePath& path) {
    HANDLE h = open_shared_for_reading(path);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    File file(h);
    // Pipes, consoles and character devices are refused here, and the destructor of file closes
    // the handle on that return.
    if (::GetFileType(h) != FILE_TYPE_DISK) return std::nullopt;
    return file;
}

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (handle_) ::CloseHandle(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

File::~File() {
    if (handle_) ::CloseHandle(handle_);
}

bool File::is_open() const { return handle_ != nullptr; }

IoResult<std::size_t> File::read(MutableBytes buf) {
    DWORD got = 0;
    // At most max_transfer bytes (1 GiB) are asked for per call, which keeps the count within a
    // DWORD. A short count is normal, and callers loop.
    const auto want = static_cast<DWORD>(std::min(buf.size(), max_transfer));
    if (!::ReadFile(handle_, buf.data(), want, &got, nullptr)) {
        const DWORD code = ::GetLastError();
        // The writer of a pipe has closed its end: that is the end of the data.
        if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return 0;
        return std::unexpected(win32::os_error(code));
    }
    return static_cast<std::size_t>(got);
}

IoResult<std::size_t> File::write(Bytes data) {
    if (auto injected = fault::check(fault::Operation::Write)) return std::unexpected(*injected);
    DWORD put = 0;
    const auto want = static_cast<DWORD>(std::min(data.size(), max_transfer));
    if (!::WriteFile(handle_, data.data(), want, &put, nullptr)) return std::unexpected(last_error());
    return static_cast<std::size_t>(put);
}

IoResult<std::uint64_t> File::seek(std::uint64_t offset) {
    // LARGE_INTEGER is signed, so offsets past INT64_MAX are rejected instead of wrapping to a
    // negative position.
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) return std::unexpected(win32::os_error(ERROR_INVALID_PARAMETER));
    LARGE_INTEGER to{}, now{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (!::SetFilePointerEx(handle_, to, &now, FILE_BEGIN)) return std::unexpected(last_error());
    return static_cast<std::uint64_t>(now.QuadPart);
}

IoResult<std::uint64_t> File::position() {
    LARGE_INTEGER zero{}, now{};
    // A zero move from the current position only reports where the pointer stands.
    if (!::SetFilePointerEx(handle_, zero, &now, FILE_CURRENT)) return std::unexpected(last_error());
    return static_cast<std::uint64_t>(now.QuadPart);
}

IoResult<std::uint64_t> File::length() {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle_, &size)) return std::unexpected(last_error());
    return static_cast<std::uint64_t>(size.QuadPart);
}

IoResult<void> File::close() {
    if (!handle_) return {};
    // The handle is cleared before CloseHandle runs, so even after a failed close the destructor
    // does not close it again.
    if (!::CloseHandle(std::exchange(handle_, nullptr))) return std::unexpected(last_error());
    return {};
}

}  // namespace orvanta::platform
