#pragma once
// Decoding of one file entry's stored stream back into its content.

#include <memory>

#include "orvanta/core/error.hpp"
#include "orvanta/core/format/manifest.hpp"
#include "orvanta/platform/stream.hpp"

namespace orvanta::core {

// A reader of an entry's decompressed content. It keeps the libzstd and
// liblzma contexts and the input buffers from one entry to the next (fresh
// memory costs more to touch than small entries take to decode); start()
// resets the codec fully, so no state crosses from one entry to another.
//
// zstd: input buffered 131075 bytes at a time; frames follow one another
// until the input ends; input ending inside a frame is UnexpectedEof
// "incomplete frame"; libzstd failures carry libzstd's error name.
// xz: input buffered 8192 bytes at a time; exactly one .xz stream, no memory
// limit, integrity check verified by liblzma; input ending early is
// UnexpectedEof "premature eof", input that moves nothing is InvalidData
// "corrupt xz stream"; liblzma results carry their fixed texts. After the end
// of the stream every read returns 0.
class EntryDecoder final : public platform::ByteReader {
public:
    EntryDecoder();
    ~EntryDecoder() override;
    EntryDecoder(const EntryDecoder&) = delete;
    EntryDecoder& operator=(const EntryDecoder&) = delete;

    // Begins decoding another stored stream; whatever the previous one left
    // behind is dropped. Fails with Io when the codec cannot be set up.
    [[nodiscard]] Result<void> start(Compression compression, platform::ByteReader& stored);

    // Before any start() it reads nothing and returns 0.
    [[nodiscard]] platform::IoResult<std::size_t> read(platform::MutableBytes buf) override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// A decoder of its own over one stored stream.
[[nodiscard]] Result<std::unique_ptr<platform::ByteReader>> open_entry_decoder(Compression compression,
                                                                                 platform::ByteReader& stored);

}  // namespace orvanta::core
