#pragma once
// Reads the files an archive is made of ahead of the compressor, on a thread
// of its own, so that opening, reading and hashing the next files overlaps
// with compressing the current one. The compressor still takes every file's
// content in order, on the calling thread, and sees exactly the bytes it
// would have read itself, followed by the same end or the same failure; the
// count and hash it is given are those of exactly these bytes.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "orvanta/core/hash/hashed_source.hpp"
#include "orvanta/platform/file.hpp"
#include "orvanta/platform/io_error.hpp"
#include "orvanta/platform/stream.hpp"

namespace orvanta::core {

// One file's content: read ahead and hashed on the way (hashed), or opened
// in its turn by the calling thread (plain), which the compressor hashes.
struct SourceContent {
    HashedSource* hashed = nullptr;
    platform::ByteReader* plain = nullptr;
    [[nodiscard]] platform::ByteReader& reader() const {
        return hashed ? static_cast<platform::ByteReader&>(*hashed) : *plain;
    }
};

class SourcePrefetcher {
public:
    // Gives the path of the next file to read, or nothing after the last one.
    // It is called on the reading thread only, one call after the other.
    using NextPath = std::function<std::optional<platform::NativePath>()>;

    // Starts reading at once. When no thread can be started, every file is
    // opened and read on the calling thread instead, as it is asked for.
    explicit SourcePrefetcher(NextPath next_path);
    // Stops the reading thread and waits for it; the files it holds are closed.
    ~SourcePrefetcher();
    SourcePrefetcher(const SourcePrefetcher&) = delete;
    SourcePrefetcher& operator=(const SourcePrefetcher&) = delete;

    // Opens the next file: its content, valid until the next call, or the
    // failure that opening it met. Whatever the previous file's content had
    // not handed out yet is dropped.
    [[nodiscard]] platform::IoResult<SourceContent> next_file();

    [[nodiscard]] bool reads_ahead() const { return thread_.joinable(); }

private:
    struct Block;
    class Content;

    [[nodiscard]] platform::IoResult<SourceContent> open_in_turn(const platform::NativePath& path);
    void read_ahead();
    [[nodiscard]] Block* take_free_block();
    void publish();
    [[nodiscard]] Block* take_filled_block();
    void give_back();

    NextPath next_path_;
    std::unique_ptr<Block[]> blocks_;
    std::unique_ptr<Content> content_;
    std::optional<platform::File> inline_file_;  // the current file when no thread runs

    std::mutex mutex_;
    std::condition_variable filled_cv_;
    std::condition_variable free_cv_;
    // Blocks travel in one ring: the reader fills them in index order, and the
    // consumer takes them and gives them back in the same order.
    std::size_t outstanding_ = 0;  // taken by the reader and not given back yet
    std::size_t filled_ = 0;       // published and not yet taken by the consumer
    std::size_t fill_at_ = 0;
    std::size_t take_at_ = 0;
    bool finished_ = false;          // the reader published its last block
    bool stopping_ = false;
    bool reader_waiting_ = false;    // the reader waits for half the ring to be free
    bool consumer_waiting_ = false;  // the consumer waits for a filled block

    std::thread thread_;
};

}  // namespace orvanta::core
