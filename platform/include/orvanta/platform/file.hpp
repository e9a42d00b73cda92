#pragma once
// Open files. A File owns its descriptor/handle and closes it when dropped.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "orvanta/platform/stream.hpp"

namespace orvanta::platform {

using NativePath = std::filesystem::path;

class File final : public SeekableReader, public ByteWriter {
public:
    // Creates a new file for writing; fails with AlreadyExists if any object
    // (a link included, which is never followed) already has that name.
    // Other processes may read, write and delete it meanwhile.
    [[nodiscard]] static IoResult<File> create_new(const NativePath& path);
    // Opens an existing file for reading, sharing read, write and delete access.
    [[nodiscard]] static IoResult<File> open_read(const NativePath& path);
    // Opens the path for reading only when that cannot block and it names a
    // plain regular file; anything else (a pipe, a device, a failure) gives
    // nothing, and open_read is the call that tells what it is.
    [[nodiscard]] static std::optional<File> open_regular_for_reading(const NativePath& path);

    File() = default;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() override;

    [[nodiscard]] bool is_open() const;
    [[nodiscard]] IoResult<std::size_t> read(MutableBytes buf) override;
    [[nodiscard]] IoResult<std::size_t> write(Bytes data) override;
    // Moves the position to an absolute offset and returns it.
    [[nodiscard]] IoResult<std::uint64_t> seek(std::uint64_t offset) override;
    [[nodiscard]] IoResult<std::uint64_t> position();
    [[nodiscard]] IoResult<std::uint64_t> length() override;
    // Closes now and reports a failure; dropping the File closes silently.
    [[nodiscard]] IoResult<void> close();

#ifdef _WIN32
    using Handle = void*;
#else
    using Handle = int;
#endif
    [[nodiscard]] Handle native_handle() const { return handle_; }
    explicit File(Handle handle) : handle_(handle) {}

private:
#ifdef _WIN32
    Handle handle_ = nullptr;
#else
    Handle handle_ = -1;
#endif
};

}  // namespace orvanta::platform
