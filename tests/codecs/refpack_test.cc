// The stream wrappers: detection, compression and decompression at a position,
// and that damaged or oversized input never changes the stream.
#include "codecs/refpack.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "bench/refpack_test_data.h"
#include "codecs/codec_test_util.h"

namespace vestrak::testing {
namespace {

// Greedy output for abcde: the header with size 5, a four-literal run 0xE0, then the end command
// 0xFD carrying e.
const Bytes kCompressedAbcde = {0x10, 0xFB, 0, 0, 5, 0xE0, 'a', 'b', 'c', 'd', 0xFD, 'e'};

TEST(RefPackStreamTest, IsCompressedStreamKeepsThePosition) {
  // Only offset 1 begins with the two magic bytes; offset 9 lies past the four-byte end.
  MemoryStream stream(Bytes{'x', 0x10, 0xFB, 0x10});
  struct Case {
    uint64_t position;
    bool compressed;
  };
  for (Case c : {Case{0, false}, Case{1, true}, Case{2, false}, Case{3, false}, Case{4, false},
                 Case{9, false}}) {
    stream.Seek(c.position);
    EXPECT_EQ(IsCompressedStream(stream), c.compressed) << c.position;
    EXPECT_EQ(stream.Position(), c.position);
  }
}

TEST(RefPackStreamTest, DecompressStreamDecodesAtThePositionAndRestoresIt) {
  Bytes data = {'h', 'e', 'a', 'd'};
  data.insert(data.end(), kCompressedAbcde.begin(), kCompressedAbcde.end());
  data.insert(data.end(), {'t', 'a', 'i', 'l'});  // behind the end command: ignored
  MemoryStream source(data);
  source.Seek(4);
  MemoryStream destination(ToBytes("12"));
  destination.Seek(2);
  // Output goes in at the destination's position 2, after its existing bytes; the destination is
  // then rewound to 0, while the source returns to 4.
  DecompressStream(source, destination);
  EXPECT_EQ(source.Position(), 4u);
  EXPECT_EQ(destination.data(), ToBytes("12abcde"));
  EXPECT_EQ(destination.Position(), 0u);
}

// Without the magic bytes nothing is written, and the source position is kept.
TEST(RefPackStreamTest, DecompressStreamLeavesPlainDataAlone) {
  MemoryStream source(ToBytes("plain data"));
  source.Seek(3);
  MemoryStream destination;
  DecompressStream(source, destination);
  EXPECT_EQ(source.Position(), 3u);
  EXPECT_TRUE(destination.data().empty());
}

TEST(RefPackStreamTest, DamagedStreamRaisesWithItsNameAndKeepsThePosition) {
  // Declares 9 bytes but carries only four literals before the end command.
  Bytes data = {'x', 0x10, 0xFB, 0, 0, 9, 0xE0, 1, 2, 3, 4, 0xFC};
  MemoryStream source(data);
  source.Seek(1);
  MemoryStream destination;
  try {
    DecompressStream(source, destination);
    FAIL() << "no error";
  } catch (const Error& e) {
    // The message starts with the stream's name.
    EXPECT_EQ(std::string(e.what()),
              "memory stream: compressed data is damaged: the data ends before the declared "
              "size is reached");
  }
  EXPECT_EQ(source.Position(), 1u);
  EXPECT_TRUE(destination.data().empty());
}

TEST(RefPackStreamTest, CompressStreamReplacesTheWholeContentEvenIfCompressed) {
  MemoryStream stream(ToBytes("abcde"));
  // The position before compressing does not matter: all of the content is compressed, and the
  // stream is left at its end.
  stream.Seek(2);
  CompressStream(stream);
  EXPECT_EQ(stream.data(), kCompressedAbcde);
  EXPECT_EQ(stream.Position(), stream.Size());
  CompressStream(stream);  // no check: compressed data is compressed again
  EXPECT_EQ(stream.data(), RefPackCompress(kCompressedAbcde.data(), kCompressedAbcde.size()));
}

// One byte over the limit throws and leaves the size and position as they were.
TEST(RefPackStreamTest, CompressStreamRefusesOversizedContentUnchanged) {
  MemoryStream stream(Bytes(kMaxRefPackInput + 1, 7));
  stream.Seek(5);
  EXPECT_THROW(CompressStream(stream), Error);
  EXPECT_EQ(stream.Size(), kMaxRefPackInput + 1);
  EXPECT_EQ(stream.Position(), 5u);
}

// For empty, random and text input, the written prefix equals RefPackCompress's output, and the 64
// guard bytes of 0xEE past the bound stay intact, so nothing is written beyond it.
TEST(RefPackCompressIntoTest, WritesTheSameBytesWithinItsBound) {
  for (const Bytes& input :
       {Bytes{}, testdata::RandomBytes(5000, 3), testdata::EnglishText(90000, 4)}) {
    const Bytes expected = RefPackCompress(input.data(), input.size());
    const size_t bound = RefPackCompressBound(input.size());
    Bytes out(bound + 64, 0xEE);
    const size_t size = RefPackCompressInto(input.data(), input.size(), out.data());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(size)), expected);
    EXPECT_EQ(Bytes(out.begin() + static_cast<long>(bound), out.end()), Bytes(64, 0xEE));
  }
}

}  // namespace
}  // namespace vestrak::testing
