/*
 * Tests reading and stamping the hash text of FSH textures. Small builders lay out an "SHPI"
 * container whose images each walk a chain of blocks to a length-prefixed text record at a known
 * offset. ReadHashes collects each record's absolute position, its last field as hash text, and
 * the non-empty hashes. A later StampHash call rewrites those recorded positions in place. The
 * tests also cover damaged data, a foreign magic and RefPack-compressed input, all of which leave
 * the stream's bytes and position as they were, and the sidecar from DescribeFsh, which reports
 * the same texts.
 */
#include "image/texture_hash.h"

#include <gtest/gtest.h>

#include <set>

#include "base/error.h"
#include "codecs/refpack.h"
#include "image/fsh_sidecar.h"
#include "platform/file.h"
#include "platform/system.h"
#include "support/corpus_dir.h"
#include "support/file_bytes.h"

namespace vestrak::testing {
namespace {

// Appends v as four bytes, least significant first, the order TextAt reads counts back in.
void Put32(Bytes& b, uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// The count is the text's size plus one, so TextAt recovers the text by taking count − 1 bytes
// after the 4-byte count.
Bytes Record(const std::string& text) {
  Bytes b;
  Put32(b, static_cast<uint32_t>(text.size() + 1));
  b.insert(b.end(), text.begin(), text.end());
  return b;
}

// A last block of another code (stepped over by 4) and four zero words: the five
// reads end 20 bytes in, where the record starts.
Bytes PlainImage(const std::string& text) {
  Bytes b;
  // The five words take 5 × 4 = 20 bytes, so the record sits at image offset 20, which the tests
  // expect as first + 20.
  for (uint32_t word : {0x7Du, 0u, 0u, 0u, 0u}) Put32(b, word);
  Bytes record = Record(text);
  b.insert(b.end(), record.begin(), record.end());
  return b;
}

// Five blocks 16 bytes apart; the fifth read moves on to the record at 80.
Bytes ChainImage(const std::string& text) {
  Bytes b;
  for (int block = 0; block < 5; ++block) {
    // The code goes in the low byte and the distance of 16 in the upper 24 bits; five hops of 16
    // put the record at 80.
    Put32(b, 0x7B | (16 << 8));
    b.insert(b.end(), 12, 0xAA);
  }
  Bytes record = Record(text);
  b.insert(b.end(), record.begin(), record.end());
  return b;
}

// A block, then a text block whose header is 0x70: the record starts at that
// header, so the count is 0x70 and 111 text bytes follow it.
Bytes TextBlockImage(const std::string& text) {
  Bytes b;
  Put32(b, 0x7B | (16 << 8));
  b.insert(b.end(), 12, 0xAA);
  // The record starts at this header, so its count word is 0x70 = 112 and TextAt takes 111 bytes.
  Put32(b, 0x70);
  b.insert(b.end(), text.begin(), text.end());
  // Pads the text to exactly 111 bytes, which requires a text of at most 111 bytes.
  b.insert(b.end(), 111 - text.size(), 0);
  return b;
}

// "SHPI", length, count, directory id, directory, images; offsets from the start.
Bytes Fsh(const std::vector<Bytes>& images, int32_t count = -1) {
  Bytes b = ToBytes("SHPI");
  Put32(b, 0);
  // A negative count, the default, means one entry per image; a given count lets tests declare
  // more images than exist.
  Put32(b, static_cast<uint32_t>(count < 0 ? static_cast<int32_t>(images.size()) : count));
  b.insert(b.end(), {'G', 'I', 'M', 'X'});
  // Header of 16 bytes plus 8 per directory entry, so the first image of four starts at 48.
  uint32_t offset = static_cast<uint32_t>(16 + 8 * images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    // Names go img0, img1 and so on, so this yields a digit only for fewer than ten images.
    b.insert(b.end(), {'i', 'm', 'g', static_cast<uint8_t>('0' + i)});
    Put32(b, offset);
    offset += static_cast<uint32_t>(images[i].size());
  }
  for (const Bytes& image : images) b.insert(b.end(), image.begin(), image.end());
  return b;
}

// Reads the little-endian count at position and returns the count − 1 bytes after it, without
// bounds checks, so position must point at a whole record.
std::string TextAt(const MemoryStream& stream, int64_t position) {
  const Bytes& d = stream.data();
  uint32_t count =
      d[position] | d[position + 1] << 8 | d[position + 2] << 16 | d[position + 3] << 24;
  return std::string(d.begin() + position + 4, d.begin() + position + 4 + count - 1);
}

TEST(NewHashTextTest, IsZeroXAndEightLowerCaseHexDigits) {
  platform::SeedRandomFromClock();
  std::set<std::string> seen;
  for (int k = 0; k < 2000; ++k) {
    const std::string text = NewHashText();
    ASSERT_EQ(text.size(), 10u) << text;
    ASSERT_EQ(text.substr(0, 2), "0x") << text;
    ASSERT_EQ(text.find_first_not_of("0123456789abcdef", 2), std::string::npos) << text;
    seen.insert(text);
  }
  // Among 2000 draws, more than 1900 must differ, which shows that the texts vary after seeding.
  EXPECT_GT(seen.size(), 1900u);
}

TEST(FshTextureTest, ReadsTheLastFieldOfEveryImage) {
  const std::vector<Bytes> images = {PlainImage("abc,def,xyz"), ChainImage("1,2,0x0000abcd"),
                                     TextBlockImage("TXT,\"a,b\",0xcafef00d"),
                                     PlainImage(",\r\n,")};
  MemoryStream stream(Fsh(images));
  FshTexture texture;
  texture.ReadHashes(stream);
  // The fourth image's text ",\r\n," splits into no fields, so it adds no hash, while hash_texts
  // keeps an empty entry for it.
  EXPECT_EQ(texture.hashes(), (std::vector<std::string>{"xyz", "0x0000abcd", "0xcafef00d"}));
  EXPECT_EQ(texture.hash_texts(),
            (std::vector<std::string>{"xyz", "0x0000abcd", "0xcafef00d", ""}));
  const int64_t first = 16 + 8 * 4, second = first + static_cast<int64_t>(images[0].size()),
                third = second + static_cast<int64_t>(images[1].size());
  EXPECT_EQ(texture.text_positions(),
            (std::vector<int64_t>{first + 20, second + 80, third + 16,
                                  third + static_cast<int64_t>(images[2].size()) + 20}));
  // The count comes from the header word 0x70 itself, giving 111 bytes of text.
  EXPECT_EQ(TextAt(stream, third + 16).size(), 111u);  // the count is the header 0x70
  EXPECT_EQ(texture.header().count, 4u);
  EXPECT_EQ(texture.directory()[1].offset, static_cast<uint32_t>(second));
  // ReadHashes leaves the stream where it found it.
  EXPECT_EQ(stream.Position(), 0u);
}

// The export's sidecar records, per image, the hash text that a replacement
// would take over.
TEST(FshTextureTest, SidecarRecordsTheHashTextsTheStampingFinds) {
  const Bytes data = Fsh({PlainImage("abc,def,xyz"), ChainImage("1,2,0x0000abcd"),
                          TextBlockImage("TXT,\"a,b\",0xcafef00d"), PlainImage(",\r\n,")});
  const FshSidecar sidecar = DescribeFsh(ParseFsh(data, "test"), data);
  std::vector<std::string> texts;
  for (const FshSidecarImage& image : sidecar.images) texts.push_back(image.hash_text);
  // The sidecar matches hash_texts, including the empty text of the image that has no field.
  EXPECT_EQ(texts, (std::vector<std::string>{"xyz", "0x0000abcd", "0xcafef00d", ""}));
}

TEST(FshTextureTest, StampRewritesTheLastFieldWithoutSpaces) {
  struct Case {
    std::string old_text, hash, new_text;
  };
  const Case cases[] = {
      {"abc,def,xyz", "uvw", "abc,def,uvw"},
      {"a b,c", "x", "ab,x"},
      {"img,0x12345678", "0x0badf00d", "img,0x0badf00d"},
      {"a,,b\r\nc", "h", "a,b,h"},
      {"x,'a,b'", "h", "x,h"},
      {std::string("keep\0,this", 10), "hh", "hh"},  // the text ends at its zero byte
  };
  for (const Case& c : cases) {
    const std::string& old_text = c.old_text;
    MemoryStream stream(Fsh({PlainImage(old_text)}));
    const Bytes before = stream.data();
    FshTexture texture;
    texture.ReadHashes(stream);
    EXPECT_EQ(texture.StampHash(c.hash), "") << c.old_text;
    const int64_t at = texture.text_positions()[0];
    // TextAt reads the rewritten count, so the count now covers the new text.
    EXPECT_EQ(TextAt(stream, at), c.new_text) << c.old_text;
    // Behind the shorter text the old bytes stay as they were.
    const size_t behind = static_cast<size_t>(at) + 4 + c.new_text.size();
    EXPECT_EQ(Bytes(stream.data().begin() + behind, stream.data().end()),
              Bytes(before.begin() + behind, before.end()))
        << c.old_text;
    EXPECT_EQ(stream.Position(), 0u);
  }
}

TEST(FshTextureTest, StampLeavesRecordsThatCannotTakeTheText) {
  MemoryStream stream(
      Fsh({PlainImage("a,b"), PlainImage(",,"), ChainImage("long,enough,old-hash-text")}));
  FshTexture texture;
  texture.ReadHashes(stream);
  const Bytes before = stream.data();
  // Only "a,b" counts as a failure because "a,0x12345678" would outgrow its record, and ",," has
  // no field to replace.
  EXPECT_EQ(texture.StampHash("0x12345678"),
            "the hash text does not fit into the text record of 1 image");
  EXPECT_EQ(TextAt(stream, texture.text_positions()[0]), "a,b");  // would grow: unchanged
  EXPECT_EQ(TextAt(stream, texture.text_positions()[1]), ",,");   // no field: untouched
  // The third record is longer than the new text, so it takes the text.
  EXPECT_EQ(TextAt(stream, texture.text_positions()[2]), "long,enough,0x12345678");
}

TEST(FshTextureTest, WrongMagicRaisesAndKeepsThePosition) {
  // The first input has the wrong magic; the second holds just four bytes past the position, too
  // few for a header.
  for (const Bytes& data : {ToBytes("xxSHPX and more than sixteen bytes"), ToBytes("xxSHPI")}) {
    MemoryStream stream(data);
    stream.Seek(2);
    FshTexture texture;
    try {
      texture.ReadHashes(stream);
      FAIL() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), "Not a FSH file");
    }
    // Even when it throws, ReadHashes restores the position it was given.
    EXPECT_EQ(stream.Position(), 2u);
    // After a failed read, there is nothing to stamp and the stream stays unchanged.
    EXPECT_EQ(texture.StampHash("0x1"), "");
    EXPECT_EQ(stream.data(), data);
  }
}

TEST(FshTextureTest, CompressedFshIsReadAndStampedInAPrivateCopy) {
  const Bytes fsh = Fsh({PlainImage("abc,def,xyz"), ChainImage("q,0x00001111")});
  Bytes data = ToBytes("BIG entry before: ");
  const uint64_t start = data.size();
  const Bytes packed = RefPackCompress(fsh.data(), fsh.size());
  data.insert(data.end(), packed.begin(), packed.end());
  data.insert(data.end(), {'n', 'e', 'x', 't'});
  MemoryStream stream(data);
  stream.Seek(start);
  FshTexture texture;
  texture.ReadHashes(stream);
  EXPECT_EQ(texture.hashes(), (std::vector<std::string>{"xyz", "0x00001111"}));
  EXPECT_EQ(stream.Position(), start);
  EXPECT_EQ(texture.StampHash("new"), "");
  // The stamp succeeds but goes to a decompressed copy, so the stream's bytes do not change.
  EXPECT_EQ(stream.data(), data);
  EXPECT_EQ(stream.Position(), start);
}

TEST(FshTextureTest, DamagedFshYieldsNoTextAndIsLeftAlone) {
  auto with_word = [](Bytes b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
    return b;
  };
  const Bytes good = Fsh({PlainImage("abc,def,xyz")});
  struct Case {
    const char* name;
    Bytes data;
  };
  // Offset 20 is the first entry's offset word, 24 is the image's first block word and 24 + 20 is
  // the record's count.
  const Case cases[] = {
      {"image offset past the end", with_word(good, 20, 5000)},
      {"image offset near the end", with_word(good, 20, static_cast<uint32_t>(good.size() - 2))},
      {"block distance past the end", with_word(good, 24, 0x7B | (0xFFFFFF << 8))},
      {"count zero", with_word(good, 24 + 20, 0)},
      {"count past the end", with_word(good, 24 + 20, 16)},
      {"count far past the end", with_word(good, 24 + 20, 0xFFFFFFFF)},
      {"walk cut short", Bytes(good.begin(), good.begin() + 24 + 12)},
      {"record cut short", Bytes(good.begin(), good.end() - 1)},
      {"negative image count", with_word(good, 8, 0x80000000)},
  };
  for (const Case& c : cases) {
    MemoryStream stream(c.data);
    FshTexture texture;
    texture.ReadHashes(stream);
    EXPECT_TRUE(texture.hashes().empty()) << c.name;
    EXPECT_EQ(texture.StampHash("0x1"), "") << c.name;
    EXPECT_EQ(stream.data(), c.data) << c.name;
    EXPECT_LE(texture.directory().size(), 1u) << c.name;
  }
}

TEST(FshTextureTest, DirectoryIsReadOnlyAsFarAsTheDataGoes) {
  const Bytes data = Fsh({PlainImage("abc,def,xyz")}, 0x7FFFFFFF);
  MemoryStream stream(data);
  FshTexture texture;
  texture.ReadHashes(stream);
  // The declared count is far beyond the data, so entries are read only while whole 8-byte entries
  // remain after the 16-byte header.
  EXPECT_EQ(texture.directory().size(), (data.size() - 16) / 8);
  EXPECT_EQ(texture.text_positions().size(), texture.directory().size());
  ASSERT_FALSE(texture.hashes().empty());
  EXPECT_EQ(texture.hashes()[0], "xyz");
}

TEST(FshTextureTest, SampleFilesWithoutTextBlocksAreReadSafely) {
  VESTRAK_REQUIRE_CORPUS();
  for (const char* name : {"fsh/nfs_AL1.FSH", "fsh/nfs_GRAPHICS.FSH", "fsh/nfs_3dobj.fsh"}) {
    MemoryStream stream(ReadBytes(CorpusFile(name)));
    FshTexture texture;
    ASSERT_NO_THROW(texture.ReadHashes(stream)) << name;
    EXPECT_EQ(texture.directory().size(), texture.header().count) << name;
    // These files lack text blocks in some images, so there are fewer hashes than images.
    EXPECT_LT(texture.hashes().size(), texture.directory().size()) << name;
    const uint64_t size = stream.Size();
    texture.StampHash("0x12345678");
    // Stamping never grows or shrinks these files.
    EXPECT_EQ(stream.Size(), size) << name;
  }
}

TEST(FshTextureTest, ReadsACompressedEntryInsideAnArchive) {
  VESTRAK_REQUIRE_CORPUS();
  // dash.qfs in the sample car archive: compressed FSH data at offset 1038516.
  auto file = platform::File::Open(CorpusFile("big/nfs_car.viv"), platform::OpenMode::kRead);
  file->Seek(1038516);
  FshTexture texture;
  texture.ReadHashes(*file);
  // Reading starts at the file's current position and returns to it afterwards.
  EXPECT_EQ(file->Position(), 1038516u);
  EXPECT_EQ(texture.directory().size(), texture.header().count);
  EXPECT_GT(texture.directory().size(), 0u);
}

}  // namespace
}  // namespace vestrak::testing
