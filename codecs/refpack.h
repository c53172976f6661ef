// The games' compression format (RefPack): data that begins 0x10 0xFB, then the
// decompressed size as 24-bit big-endian, then LZ77-style commands. The
// compressor's output is fixed byte for byte by its greedy parse. Decoding is
// checked: damaged data raises vestrak::Error and nothing is written.
#ifndef VESTRAK_CODECS_REFPACK_H_
#define VESTRAK_CODECS_REFPACK_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/stream.h"

namespace vestrak {

// Largest input the 24-bit size field can describe.
constexpr size_t kMaxRefPackInput = (1u << 24) - 1;

// Compresses a buffer. Raises for inputs above kMaxRefPackInput. The result is
// at most refpack::MaxCompressedSize(size) bytes; the work needs, besides input
// and output, no more than two tables of 65,536 and 131,072 32-bit slots would.
std::vector<uint8_t> RefPackCompress(const uint8_t* data, size_t size);
// The same into memory the caller provides, which need not be zeroed and holds
// RefPackCompressBound(size) bytes (a few more than the result's worst case:
// the encoder stores whole words); returns the compressed size. Raises as above.
size_t RefPackCompressBound(size_t size);
size_t RefPackCompressInto(const uint8_t* data, size_t size, uint8_t* out);
// Decodes a buffer that starts with the header; what names the data in messages.
// Raises "<what>: not compressed data" without the 0x10 0xFB header, and
// "<what>: compressed data is damaged: <reason>" on any damage (commands or
// literals past the input, copies before the start of the output, more output
// than declared, a stream that ends before the declared size). Bytes after the
// end command are ignored; a stream without end command is accepted when it
// produces exactly the declared size, and the end command's literals count only
// while output is missing.
std::vector<uint8_t> RefPackDecompress(const uint8_t* data, size_t size, const std::string& what);
// The same, in two steps for callers that provide the output memory themselves
// (and so need not have it zeroed first): the declared size, checked as above,
// then the decoding into `out`, which holds that many bytes. On damage, out's
// content is unspecified.
size_t RefPackDeclaredSize(const uint8_t* data, size_t size, const std::string& what);
void RefPackDecompressInto(const uint8_t* data, size_t size, const std::string& what, uint8_t* out);
// The same, calling decoded(n) whenever about every more bytes are decoded, with
// out's first n bytes final: for callers that pass them on while the rest is
// being decoded. Not every byte is reported; the last call may come well before
// the end. A raise from decoded stops the decoding.
void RefPackDecompressInto(const uint8_t* data, size_t size, const std::string& what, uint8_t* out,
                           size_t every, const std::function<void(size_t)>& decoded);

bool IsCompressedStream(Stream& stream);  // at the position; position kept

// Raises "<name>: too large to compress ..." for content above kMaxRefPackInput.
void CheckRefPackInputSize(uint64_t size, const std::string& name);
// The length of the compressed data at the stream's position `start`: the header
// and no more of the commands than a valid stream of the declared size can use,
// so a compressed entry inside a large archive costs only its own bytes. The
// position is left after the header; raises when the header is cut short.
size_t RefPackStreamLength(Stream& stream, uint64_t start);

// Replaces the whole content of stream by its compressed form; position at the end.
// Content above kMaxRefPackInput raises and leaves the stream unchanged.
void CompressStream(Stream& stream);
// Decodes the compressed data at source's position into destination at its
// position (destination position 0 afterwards); the source position is restored,
// also when decoding raises. Not compressed: nothing happens. Reads no more of the
// source than a valid stream of the declared size can use.
void DecompressStream(Stream& source, MemoryStream& destination);

}  // namespace vestrak

#endif  // VESTRAK_CODECS_REFPACK_H_
