#pragma once
// The temporary file a file entry is decoded into: a hidden name beside the
// final one, created exclusively, and deleted again unless it was moved onto
// its final name.

#include <cstdint>
#include <string>

#include "orvanta/core/error.hpp"
#include "orvanta/platform/directory.hpp"
#include "orvanta/platform/file.hpp"

namespace orvanta::core {

// "." + final name (or "entry" when the name is not valid Unicode) +
// ".orvanta-" + process id + "-" + attempt + ".tmp".
[[nodiscard]] platform::NativePath temporary_name(const platform::NativePath& final_name, std::uint32_t process_id,
                                                  unsigned attempt);

class TemporaryFile {
public:
    // Creates the first free temporary name for final_name in parent (attempts
    // 0 to 999; a name taken by anything, a link included, is skipped). All
    // names taken: InvalidArchive "could not create temporary file for {path}";
    // any other failure: Io. process_id is this process's id, asked for once
    // by the caller rather than once per file.
    [[nodiscard]] static Result<TemporaryFile> create(platform::Directory& parent,
                                                      const platform::NativePath& final_name,
                                                      std::uint32_t process_id);

    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    // Closes and deletes the file unless it was moved into place; a failure
    // to delete is ignored, the error being reported is the one that matters.
    ~TemporaryFile();

    [[nodiscard]] platform::File& file() { return file_; }
    [[nodiscard]] const platform::NativePath& name() const { return name_; }
    // Closes the file and reports a failure of the close.
    [[nodiscard]] Result<void> close();
    // The file now lives under another name; nothing is deleted any more.
    void release() { parent_ = nullptr; }

private:
    TemporaryFile(platform::Directory& parent, platform::NativePath name, platform::File file)
        : parent_(&parent), name_(std::move(name)), file_(std::move(file)) {}

    platform::Directory* parent_;
    platform::NativePath name_;
    platform::File file_;
};

}  // namespace orvanta::core
