#pragma once
// How libzstd and liblzma failures read as I/O errors. Private to the codecs.

#include <lzma.h>

#include <cstddef>

#include "orvanta/platform/io_error.hpp"

namespace orvanta::core::codec {

// A libzstd failure code, carrying libzstd's own error name as its text.
[[nodiscard]] platform::IoError zstd_error(std::size_t code);
// libzstd's text for a context it could not allocate.
[[nodiscard]] platform::IoError zstd_out_of_memory();

// A liblzma result other than LZMA_OK / LZMA_STREAM_END, with the fixed text
// and kind of each result.
[[nodiscard]] platform::IoError lzma_error(lzma_ret result);

}  // namespace orvanta::core::codec
