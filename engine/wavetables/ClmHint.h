#pragma once

#include <cstddef>
#include <cstdint>

namespace tx
{
// Bytes of a file the frame-size hint is looked for in; a reader needs no more than this.
constexpr std::size_t kClmScanBytes = 65536;

// The frame size a "clm " chunk names after "<!>" in the first kClmScanBytes of a file's
// bytes, or 0. A malformed number gives 0; a number beyond the int range saturates.
int clmFrameSizeFromBytes(const std::uint8_t* bytes, std::size_t count);
} // namespace tx
