/*
 * Creates a hidden file beside an entry's final name under the first free numbered name, and
 * removes it in the destructor unless release() was called once it had been moved into place.
 */
#include "temporary_file.hpp"

#include <utility>

#include "orvanta/platform/text.hpp"

namespace orvanta::core {

namespace {

// Enough to step past names left by earlier runs of the same process id,
// few enough to give up quickly on a folder that refuses every name.
constexpr unsigned kTemporaryNameAttempts = 1000;

}  // namespace

platform::NativePath temporary_name(const platform::NativePath& final_name, std::uint32_t process_id,
                                    unsigned attempt) {
    // A name that is not valid UTF-8 falls back to entry; final name a.txt, process 42 and attempt
    // 3 give .a.txt.orvanta-42-3.tmp.
    const std::string base = platform::to_utf8(final_name).value_or("entry");
    return platform::from_utf8("." + base + ".orvanta-" + std::to_string(process_id) + "-" + std::to_string(attempt) +
                               ".tmp");
}

Result<TemporaryFile> TemporaryFile::create(platform::Directory& parent, const platform::NativePath& final_name,
                                            std::uint32_t pid) {
    for (unsigned attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        platform::NativePath name = temporary_name(final_name, pid, attempt);
        auto file = parent.create_new_file(name);
        if (file) return TemporaryFile(parent, std::move(name), std::move(*file));
        // Only a taken name moves on to the next attempt; any other failure ends the search at
        // once.
        if (file.error().kind() != IoErrorKind::AlreadyExists) return std::unexpected(Error(file.error()));
    }
    return std::unexpected(Error::invalid_archive("could not create temporary file for " +
                                                  platform::display_text(parent.child_path(final_name))));
}

// Clearing the source's parent_ means a moved-from object deletes nothing when it is destroyed.
TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : parent_(std::exchange(other.parent_, nullptr)), name_(std::move(other.name_)), file_(std::move(other.file_)) {}

TemporaryFile::~TemporaryFile() {
    if (parent_ == nullptr) return;
    // Drops the open handle by replacing it with an empty File before removing the name; the
    // result of the removal is discarded.
    file_ = platform::File();
    (void)parent_->remove_child_file(name_);
}

Result<void> TemporaryFile::close() {
    if (auto closed = file_.close(); !closed) return std::unexpected(Error(closed.error()));
    return {};
}

}  // namespace orvanta::core
