/*
 * Converts libzstd error codes and liblzma results into platform IoErrors. libzstd failures always
 * get the kind Other and libzstd's own text. Each liblzma result gets a fixed text and a kind
 * matching what went wrong.
 */
#include "codec_errors.hpp"

#include <zstd.h>
#include <zstd_errors.h>

namespace orvanta::core::codec {

using platform::IoError;
using platform::IoErrorKind;

IoError zstd_error(std::size_t code) { return IoError::custom(IoErrorKind::Other, ZSTD_getErrorName(code)); }

// Borrows libzstd's wording for an allocation failure, since a null context comes with no error
// code of its own.
IoError zstd_out_of_memory() {
    return IoError::custom(IoErrorKind::Other, ZSTD_getErrorString(ZSTD_error_memory_allocation));
}

IoError lzma_error(lzma_ret result) {
    // Faults in the data or its format map to InvalidData, bad settings map to InvalidInput, and
    // memory and build limits map to Other.
    switch (result) {
        case LZMA_DATA_ERROR: return IoError::custom(IoErrorKind::InvalidData, "lzma data error");
        case LZMA_OPTIONS_ERROR: return IoError::custom(IoErrorKind::InvalidInput, "invalid options");
        case LZMA_FORMAT_ERROR: return IoError::custom(IoErrorKind::InvalidData, "stream/file format not recognized");
        case LZMA_MEMLIMIT_ERROR: return IoError::custom(IoErrorKind::Other, "memory limit reached");
        case LZMA_MEM_ERROR: return IoError::custom(IoErrorKind::Other, "can't allocate memory");
        case LZMA_NO_CHECK: return IoError::custom(IoErrorKind::InvalidInput, "no integrity check was available");
        case LZMA_UNSUPPORTED_CHECK: return IoError::custom(IoErrorKind::Other, "liblzma not built with check support");
        // LZMA_PROG_ERROR, and any result this liblzma should never give us.
        default: return IoError::custom(IoErrorKind::Other, "liblzma internal error");
    }
}

}  // namespace orvanta::core::codec
