#pragma once

// The decoders of the compression methods a ZIP member may use. Each reads
// the member's compressed bytes and writes at most the window's limit (the
// size the member declares). Each returns false when the data is damaged:
// a code that cannot occur, a tree that is no tree, a stream that ends
// early. The window tells whether the member ran over its size or the sink
// failed; the decoders stop at either.

#include "unzip/decode_io.h"

namespace tobrix::unzip {

// Method 1: LZW of 9 to 13 bits, the code size raised and the leaves of the
// tree cleared when the stream says so. Ends with the compressed data.
bool unshrink(BitReader& in, OutWindow& out);

// Methods 2 to 5 (`factor` 1 to 4): runs of repeated bytes behind a DLE
// escape, under a probabilistic coding by follower sets. Ends at the limit.
bool unreduce(BitReader& in, OutWindow& out, int factor);

// Method 6: a 4K or 8K sliding window coded with two or three Shannon-Fano
// trees (literals, lengths, distances). Ends at the limit.
bool explode(BitReader& in, OutWindow& out, bool window8k, bool literalTree);

// Method 9, and method 8 when `deflate64` is false: blocks of RFC 1951,
// with a 64K window and longer copies in the 64K form.
bool inflate(BitReader& in, OutWindow& out, bool deflate64);

// Method 8 through zlib and method 12 through libbz2, from the bytes.
bool inflateWithZlib(ByteReader& in, OutWindow& out);
bool bunzip2(ByteReader& in, OutWindow& out);

}  // namespace tobrix::unzip
