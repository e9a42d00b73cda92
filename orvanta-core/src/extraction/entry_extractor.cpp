#include <limits>
#include <optional>

#include "orvanta/core/crypto/frames.hpp"
#include "orvanta/core/extraction.hpp"
#include "orvanta/core/reader.hpp"
#include "orvanta/platform/system.hpp"
#include "temporary_file.hpp"

namespace orvanta::core {

namespace {

using platform::IoResult;
using platform::Metadata;

// A decoding failure as the user sees it: a frame that fails authentication
// means a wrong key or damaged data, everything else is an I/O failure.
Error decoding_failure(const IoError& failure) {
    if (failure.is_decryption_failure()) return Error::invalid_password();
    return Error(failure);
}

Error decoding_failure(const Error& failure) {
    if (const IoError* io = failure.io_error()) return decoding_failure(*io);
    return failure;
}

// What a query found at the final name; a failed query counts as nothing,
// since the move that follows is itself the last word on the name.
std::optional<Metadata> existing_target(const FileTarget& target) {
    IoResult<Metadata> found = target.parent.query_child_following(target.name);
    if (!found) return std::nullopt;
    return *found;
}

// Before anything is decoded: an object at the final name is refused unless
// overwrite is on, and a directory always.
Result<void> check_target_before(const std::optional<Metadata>& found, const FileTarget& target, bool overwrite) {
    if (!found) return {};
    if (!overwrite || found->is_directory) return std::unexpected(Error::output_path_exists(target.path));
    return {};
}

// After decoding, just before the move: the same refusals (something may have
// appeared meanwhile), and with overwrite on a file there is removed, its
// read-only flag cleared first so that it can be.
Result<void> clear_target_after(const std::optional<Metadata>& found, FileTarget& target, bool overwrite) {
    if (!found) return {};
    if (found->is_directory || !overwrite) return std::unexpected(Error::output_path_exists(target.path));
    if (found->readonly) {
        if (auto cleared = target.parent.set_child_readonly(target.name, false); !cleared) {
            return std::unexpected(Error(cleared.error()));
        }
    }
    if (auto removed = target.parent.remove_child_file(target.name); !removed) {
        return std::unexpected(Error(removed.error()));
    }
    return {};
}

// With overwrite off the move itself refuses a taken name, so a file that
// appears after the last check is never replaced; that move is also the
// check after decoding. What stands at the name is asked only when the move
// fails, and then decides the error exactly as a query before the move would
// have: something there is OutputPathExists, nothing there the move's own failure.
Result<void> move_into_place(FileTarget& target, const TemporaryFile& temporary, bool overwrite) {
    if (overwrite) {
        if (auto cleared = clear_target_after(existing_target(target), target, true); !cleared) return cleared;
        if (auto moved = target.parent.rename_child_replace(temporary.name(), target.name); !moved) {
            return std::unexpected(Error(moved.error()));
        }
        return {};
    }
    auto moved = target.parent.rename_child_no_replace(temporary.name(), target.name);
    if (moved) return {};
    if (moved.error().kind() == IoErrorKind::AlreadyExists) return std::unexpected(Error::output_path_exists(target.path));
    if (auto taken = clear_target_after(existing_target(target), target, false); !taken) return taken;
    return std::unexpected(Error(moved.error()));
}

std::uint64_t one_more(std::uint64_t n) { return n == std::numeric_limits<std::uint64_t>::max() ? n : n + 1; }

}  // namespace

EntryExtractor::EntryExtractor()
    : buffer_(idle_), sink_(0, idle_), process_id_(platform::current_process_id()) {}

Result<void> EntryExtractor::decode_verified(platform::SeekableReader& archive, const ManifestEntry& entry,
                                             const std::optional<SecretKey>& key, platform::ByteWriter& out) {
    if (!entry.compression) return std::unexpected(Error::missing_compression(entry.path));
    if (!entry.checksum) return std::unexpected(Error::missing_checksum(entry.path));

    Result<EntryStoredStream> stored = entry_stored_stream(archive, entry);
    if (!stored) return std::unexpected(stored.error());
    std::optional<FrameOpener> opener;
    if (entry.encryption) {
        if (!key) return std::unexpected(Error::missing_password());
        // Bound to the entry as the manifest records it: a changed path, size
        // or compression makes every frame fail authentication.
        opener.emplace(*stored, *key, entry.encryption->nonce_prefix, entry_associated_data(entry));
    }
    platform::ByteReader& source = opener ? static_cast<platform::ByteReader&>(*opener) : *stored;

    buffer_.reset(out);
    sink_.restart(entry.uncompressed_size, buffer_);
    if (auto started = decoder_.start(*entry.compression, source); !started) {
        return std::unexpected(decoding_failure(started.error()));
    }
    IoResult<void> copied = decode_into(decoder_, sink_);
    if (copied) copied = buffer_.flush();
    if (!copied) {
        // The sink refused a chunk before writing any of it; how long the
        // stream really was is unknown, only that it was longer.
        if (sink_.exceeded()) {
            return std::unexpected(
                Error::size_mismatch(entry.path, entry.uncompressed_size, one_more(entry.uncompressed_size)));
        }
        return std::unexpected(decoding_failure(copied.error()));
    }
    if (sink_.written() != entry.uncompressed_size) {
        return std::unexpected(Error::size_mismatch(entry.path, entry.uncompressed_size, sink_.written()));
    }
    if (sink_.digest() != *entry.checksum) return std::unexpected(Error::integrity_mismatch(entry.path));
    return {};
}

Result<void> EntryExtractor::extract(platform::SeekableReader& archive, const ManifestEntry& entry,
                                     FileTarget& target, bool overwrite, const std::optional<SecretKey>& key) {
    return extract_at(archive, entry, target, overwrite, key, existing_target(target));
}

Result<void> EntryExtractor::extract_at(platform::SeekableReader& archive, const ManifestEntry& entry,
                                        FileTarget& target, bool overwrite, const std::optional<SecretKey>& key,
                                        const std::optional<Metadata>& existing) {
    if (auto free = check_target_before(existing, target, overwrite); !free) return free;

    // From here on every failure drops the temporary file, which deletes it.
    Result<TemporaryFile> temporary = TemporaryFile::create(target.parent, target.name, process_id_);
    if (!temporary) return std::unexpected(temporary.error());
    const Result<void> decoded = decode_verified(archive, entry, key, temporary->file());
    // The buffer must not keep pointing at a file that is about to go.
    buffer_.reset(idle_);
    sink_.restart(0, idle_);
    if (!decoded) return decoded;
    // Before the move, so the file never stands under its name unmarked. The
    // mark is a courtesy of the system's: without it the file is still sound.
    if (zone_mark_) (void)platform::write_zone_mark(temporary->file(), *zone_mark_);
    if (auto closed = temporary->close(); !closed) return closed;

    if (auto moved = move_into_place(target, *temporary, overwrite); !moved) return moved;
    temporary->release();

    // A failure here leaves the verified file in place with its metadata
    // partly applied.
    return apply_entry_metadata(target.parent, target.name, entry);
}

Result<void> extract_file_entry(platform::SeekableReader& archive, const ManifestEntry& entry, FileTarget& target,
                                bool overwrite, const std::optional<SecretKey>& key) {
    EntryExtractor extractor;
    return extractor.extract(archive, entry, target, overwrite, key);
}

}  // namespace orvanta::core
