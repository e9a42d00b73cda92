#pragma once
// The writer's first phase: every entry the inputs will produce, in archive
// order, with the local path of each file's content.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "orvanta/core/error.hpp"
#include "orvanta/core/format/manifest.hpp"

namespace orvanta::core {

// Many short texts packed back to back into blocks whose room is reserved
// once, so holding them costs their characters and one place each, and adding
// one never copies the texts already held. A text longer than a block gets a
// block of its own.
template <class Char>
class PackedTexts {
public:
    using View = std::basic_string_view<Char>;

    void push_back(View text) {
        if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < text.size()) {
            blocks_.emplace_back().reserve(std::max(kBlockChars, text.size()));
        }
        std::basic_string<Char>& block = blocks_.back();
        places_.push_back({static_cast<std::uint32_t>(blocks_.size() - 1), static_cast<std::uint32_t>(block.size()),
                           static_cast<std::uint32_t>(text.size())});
        block.append(text);
    }
    [[nodiscard]] View operator[](std::size_t i) const {
        const Place& at = places_[i];
        return View(blocks_[at.block]).substr(at.offset, at.length);
    }
    [[nodiscard]] std::size_t size() const { return places_.size(); }

private:
    static constexpr std::size_t kBlockChars = 64 * 1024;
    struct Place {
        std::uint32_t block;
        std::uint32_t offset;
        std::uint32_t length;
    };
    std::vector<std::basic_string<Char>> blocks_;
    std::vector<Place> places_;
};

// The local paths of the listed entries, held as a tree: each entry keeps
// only its own name (an input keeps the input path as given) and its folder's
// position, so the names of the folders above it are held once, not once per
// entry below them. A path is put together again exactly as the walk made it,
// by appending the names from the input down. The names are plain native
// texts, because a NativePath also keeps its parsed components on the heap,
// which for a large tree costs several times the memory of the names.
class SourceTree {
public:
    static constexpr std::size_t kNoFolder = static_cast<std::size_t>(-1);

    // The next entry: its name and its folder's position (kNoFolder for an input).
    void push_back(std::basic_string_view<NativePath::value_type> name, std::size_t folder) {
        names_.push_back(name);
        folders_.push_back(folder);
    }
    [[nodiscard]] std::size_t size() const { return names_.size(); }
    // The local path of entry i.
    [[nodiscard]] NativePath path(std::size_t i) const;

private:
    PackedTexts<NativePath::value_type> names_;
    std::vector<std::size_t> folders_;
};

// The pending list: the records become the manifest's entry list in place,
// and the source paths are dropped as soon as the last file is written.
struct PendingList {
    std::vector<ManifestEntry> entries;  // exactly as many as listed, no spare room
    SourceTree sources;

    // The local path of entry i: for a file, where its content is read.
    [[nodiscard]] NativePath source(std::size_t i) const { return sources.path(i); }
    // Drops every source path once the last file is written.
    void release_sources() { sources = {}; }
};

// Input order, then depth-first pre-order with siblings sorted as byte
// strings; links are skipped; archive paths are unique.
[[nodiscard]] Result<PendingList> list_inputs(const std::vector<NativePath>& inputs);

}  // namespace orvanta::core
