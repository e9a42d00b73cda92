/*
 * Counts strong references in one atomic word that holds either the count itself or a pointer to a
 * WeakReferenceBlock that takes over the count. The low bit tells the two apart: when it is clear,
 * the count sits in the upper bits; when it is set, the rest of the word is the block's address.
 * weak_block moves the count into the block, and after that add_ref and release go through the
 * block's strong count.
 */
#include "orvanta/explorer/reference_count.hpp"

#include <new>

#include "orvanta/explorer/weak_reference.hpp"

namespace orvanta::explorer {

namespace {

// Tagging relies on a block address having its low bit clear.
constexpr std::uintptr_t block_bit = 1;

bool is_block(std::uintptr_t word) { return (word & block_bit) != 0; }
WeakReferenceBlock* as_block(std::uintptr_t word) {
    return reinterpret_cast<WeakReferenceBlock*>(word & ~block_bit);
}
ULONG as_count(std::uintptr_t word) { return static_cast<ULONG>(word >> 1); }

}  // namespace

ReferenceCount::~ReferenceCount() {
    const std::uintptr_t word = word_.load(std::memory_order_acquire);
    if (is_block(word)) as_block(word)->release_owner_hold();
}

ULONG ReferenceCount::add_ref() noexcept {
    std::uintptr_t word = word_.load(std::memory_order_acquire);
    while (true) {
        if (is_block(word)) return as_block(word)->strong.fetch_add(1, std::memory_order_relaxed) + 1;
        // The count is stored shifted left by one, so adding 2 adds one reference. For example,
        // word 6 holds a count of 3; it becomes 8 and 4 is returned.
        if (word_.compare_exchange_weak(word, word + 2, std::memory_order_acquire, std::memory_order_acquire)) {
            return as_count(word) + 1;
        }
    }
}

ULONG ReferenceCount::release() noexcept {
    std::uintptr_t word = word_.load(std::memory_order_acquire);
    while (true) {
        if (is_block(word)) return as_block(word)->strong.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (word_.compare_exchange_weak(word, word - 2, std::memory_order_acq_rel, std::memory_order_acquire)) {
            return as_count(word) - 1;
        }
    }
}

WeakReferenceBlock* ReferenceCount::weak_block(IUnknown* owner) noexcept {
    std::uintptr_t word = word_.load(std::memory_order_acquire);
    if (is_block(word)) return as_block(word);
    auto* block = new (std::nothrow) WeakReferenceBlock(owner, as_count(word));
    if (block == nullptr) return nullptr;
    while (true) {
        // The count may change between reading it and publishing the block; the
        // exchange fails then and the block takes the newer value.
        block->strong.store(as_count(word), std::memory_order_relaxed);
        if (word_.compare_exchange_weak(word, reinterpret_cast<std::uintptr_t>(block) | block_bit,
                                        std::memory_order_acq_rel, std::memory_order_acquire)) {
            return block;
        }
        // A failed exchange reloads word. If word still holds a plain count, the loop retries and
        // stores that newer count in the block first.
        if (is_block(word)) {
            // Another thread published its block first.
            block->release_owner_hold();
            return as_block(word);
        }
    }
}

}  // namespace orvanta::explorer
