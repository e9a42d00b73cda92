#include "orvanta/core/source_prefetcher.hpp"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

namespace orvanta::core {

namespace {

using platform::File;
using platform::IoError;
using platform::IoErrorKind;
using platform::IoResult;

// 32 blocks of 128 KiB: up to 4 MiB read ahead, and a lead of up to 32 small
// files, enough to keep the compressor fed across a run of tiny ones.
constexpr std::size_t block_count = 32;
constexpr std::size_t block_size = 128 * 1024;

}  // namespace

struct SourcePrefetcher::Block {
    enum class Mark : std::uint8_t {
        More,          // the file goes on in the next block
        End,           // the file ends after these bytes
        ReadFailed,    // reading failed after these bytes
        OpenYourself,  // not a plain regular file: the consumer opens and reads it itself
    };
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;
    Mark mark = Mark::More;
    std::optional<IoError> failure;            // with ReadFailed
    std::optional<platform::NativePath> path;  // with OpenYourself
    std::uint64_t total = 0;                   // with End: the file's length
    Digest digest{};                           // with End: the hash of its content
};

// The consumer's view of the current file: the bytes of its blocks in order,
// then the end or the failure the reading thread met.
class SourcePrefetcher::Content final : public HashedSource {
public:
    explicit Content(SourcePrefetcher& owner) : owner_(owner) {}

    IoResult<std::size_t> read(platform::MutableBytes buf) override {
        auto piece = read_in_place(buf.size());
        if (!piece) return std::unexpected(piece.error());
        // The end is an empty piece without any memory behind it.
        if (!piece->empty()) std::memcpy(buf.data(), piece->data(), piece->size());
        return piece->size();
    }

    IoResult<platform::Bytes> read_in_place(std::size_t max) override {
        while (block_ != nullptr) {
            if (at_ < block_->size) {
                const std::size_t n = std::min(max, block_->size - at_);
                const platform::Bytes piece{block_->data.get() + at_, n};
                at_ += n;
                return piece;
            }
            if (block_->mark == Block::Mark::End) return platform::Bytes{};
            if (block_->mark == Block::Mark::ReadFailed) return std::unexpected(*block_->failure);
            owner_.give_back();
            block_ = owner_.take_filled_block();
            at_ = 0;
        }
        // Every file the reading thread starts ends in a block that says so;
        // running out of blocks in the middle of one means it was stopped.
        return std::unexpected(IoError::custom(IoErrorKind::Other, "reading ahead stopped"));
    }

    // Valid once read() has reported the end, which only an End block does.
    [[nodiscard]] std::uint64_t count() const override { return block_ ? block_->total : 0; }
    [[nodiscard]] Digest digest() const override { return block_ ? block_->digest : Digest{}; }

    void start(Block* first) {
        block_ = first;
        at_ = 0;
    }

    // Gives back every block of the current file not read to its end.
    void drop() {
        while (block_ != nullptr) {
            const bool last = block_->mark != Block::Mark::More;
            owner_.give_back();
            block_ = last ? nullptr : owner_.take_filled_block();
        }
    }

private:
    SourcePrefetcher& owner_;
    Block* block_ = nullptr;
    std::size_t at_ = 0;
};

SourcePrefetcher::SourcePrefetcher(NextPath next_path)
    : next_path_(std::move(next_path)),
      blocks_(std::make_unique<Block[]>(block_count)),
      content_(std::make_unique<Content>(*this)) {
    for (std::size_t i = 0; i < block_count; ++i) {
        blocks_[i].data = std::make_unique_for_overwrite<std::uint8_t[]>(block_size);
    }
    try {
        thread_ = std::thread([this] { read_ahead(); });
    } catch (const std::system_error&) {
        // No second thread: next_file opens and reads on the calling thread.
    }
}

SourcePrefetcher::~SourcePrefetcher() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    free_cv_.notify_all();
    thread_.join();
}

IoResult<SourceContent> SourcePrefetcher::next_file() {
    inline_file_.reset();
    if (!thread_.joinable()) {
        auto path = next_path_();
        if (!path) return std::unexpected(IoError::custom(IoErrorKind::Other, "no file left to read"));
        return open_in_turn(*path);
    }

    content_->drop();
    Block* first = take_filled_block();
    if (first == nullptr) return std::unexpected(IoError::custom(IoErrorKind::Other, "no file left to read"));
    if (first->mark == Block::Mark::OpenYourself) {
        auto opened = open_in_turn(*first->path);
        give_back();
        return opened;
    }
    content_->start(first);
    return SourceContent{.hashed = content_.get(), .plain = nullptr};
}

// Opened here exactly as if nothing were read ahead, so it reports the same
// failure or blocks the same way; the compressor hashes what it reads.
IoResult<SourceContent> SourcePrefetcher::open_in_turn(const platform::NativePath& path) {
    auto file = File::open_read(path);
    if (!file) return std::unexpected(file.error());
    inline_file_.emplace(std::move(*file));
    return SourceContent{.hashed = nullptr, .plain = &*inline_file_};
}

void SourcePrefetcher::read_ahead() {
    // Each block is hashed as a whole right after it is read, on this thread,
    // so the compressing thread only compresses.
    Blake3Hasher hasher;
    bool going = true;
    while (going) {
        std::optional<platform::NativePath> path = next_path_();
        if (!path) break;
        std::optional<File> file = File::open_regular_for_reading(*path);
        Block* block = take_free_block();
        if (block == nullptr) return;
        if (!file) {
            block->size = 0;
            block->mark = Block::Mark::OpenYourself;
            block->path = std::move(path);
            publish();
            continue;
        }
        hasher.reset();
        std::uint64_t total = 0;
        for (;;) {
            // Short reads are followed up until the block is full, so a small
            // file's content and its end travel in one block.
            block->size = 0;
            block->mark = Block::Mark::More;
            while (block->size < block_size) {
                auto n = platform::read_some(*file, {block->data.get() + block->size, block_size - block->size});
                if (!n) {
                    block->mark = Block::Mark::ReadFailed;
                    block->failure = n.error();
                    break;
                }
                if (*n == 0) {
                    block->mark = Block::Mark::End;
                    break;
                }
                block->size += *n;
            }
            hasher.update({block->data.get(), block->size});
            total += block->size;
            if (block->mark == Block::Mark::End) {
                block->total = total;
                block->digest = hasher.finalize();
            }
            const Block::Mark mark = block->mark;
            publish();
            if (mark == Block::Mark::ReadFailed) going = false;  // the archive stops at this file
            if (mark != Block::Mark::More) break;
            block = take_free_block();
            if (block == nullptr) return;
        }
    }
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    filled_cv_.notify_all();
}

SourcePrefetcher::Block* SourcePrefetcher::take_free_block() {
    std::unique_lock lock(mutex_);
    if (outstanding_ == block_count && !stopping_) {
        // Reading is usually faster than compressing, so the ring is often
        // full. Waking the reader for every block given back would cost a
        // system call on the compressing thread per small file; it resumes
        // once half the ring is free instead.
        reader_waiting_ = true;
        free_cv_.wait(lock, [this] { return stopping_ || !reader_waiting_; });
    }
    if (stopping_) return nullptr;
    Block* block = &blocks_[fill_at_];
    fill_at_ = (fill_at_ + 1) % block_count;
    ++outstanding_;
    block->failure.reset();
    block->path.reset();
    return block;
}

void SourcePrefetcher::publish() {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        ++filled_;
        wake = std::exchange(consumer_waiting_, false);
    }
    if (wake) filled_cv_.notify_one();
}

SourcePrefetcher::Block* SourcePrefetcher::take_filled_block() {
    std::unique_lock lock(mutex_);
    while (filled_ == 0 && !finished_) {
        consumer_waiting_ = true;
        filled_cv_.wait(lock);
    }
    if (filled_ == 0) return nullptr;
    Block* block = &blocks_[take_at_];
    take_at_ = (take_at_ + 1) % block_count;
    --filled_;
    return block;
}

void SourcePrefetcher::give_back() {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        --outstanding_;
        if (reader_waiting_ && outstanding_ <= block_count / 2) {
            reader_waiting_ = false;
            wake = true;
        }
    }
    if (wake) free_cv_.notify_one();
}

}  // namespace orvanta::core
