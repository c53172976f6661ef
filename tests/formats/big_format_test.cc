/*
 * Unit tests for the format helpers: AlignUp's rounding to 256, the bracket escaping of path
 * characters in entry names, and the directory decoder and encoder. Directory images are built by
 * RawDirectory as a 16-byte header followed by records, and they are read from a MemoryStream
 * placed at offset 16. Beyond the decoded values, the tests check where the stream stops: exactly
 * after the last record on success, and still at 16 when a count is refused. Damaged directories
 * must raise Error with a message that starts with, or contains, the archive's name.
 */
#include "formats/big_format.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/stream.h"
#include "formats/big_directory.h"
#include "formats_test_util.h"

namespace vestrak {
namespace {

using formats_test::Bytes;
using formats_test::RawDirectory;
using formats_test::RawRecord;

TEST(BigFormatTest, AlignUpRoundsToMultiplesOf256WithSignedRemainder) {
  const struct {
    int64_t in, out;
  } cases[] = {{0, 0}, {1, 256}, {255, 256}, {256, 256}, {257, 512}, {-1, 256}, {-256, -256}};
  for (const auto& c : cases) EXPECT_EQ(AlignUp(c.in), c.out) << c.in;
}

TEST(BigFormatTest, EscapeAndUnescapeNames) {
  const struct {
    const char* name;
    const char* escaped;
  } cases[] = {
      {"data/gui/a.fsh", "data[slash]gui[slash]a.fsh"},
      {"C:\\x:y", "C[colon][backslash]x[colon]y"},
      {"plain.txt", "plain.txt"},
      {"", ""},
  };
  // Each pair is checked in both directions, so escaping and unescaping undo each other for these
  // names, including the empty one.
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeName(c.name), c.escaped) << c.name;
    EXPECT_EQ(UnescapeName(c.escaped), c.name) << c.escaped;
  }
  // Unescaping replaces only whole tokens and leaves other brackets alone.
  EXPECT_EQ(UnescapeName("[slash[slash]]"), "[slash/]");
  EXPECT_EQ(UnescapeName("[Slash]"), "[Slash]");
}

TEST(BigDirectoryTest, DecodesMixedByteOrderHeaderAndRecords) {
  // The offset 0x01020304 and the size field 0x0A0B0C0D have four distinct bytes each, so any
  // field read in the wrong byte order comes out as a different number.
  Bytes image = RawDirectory({{"a/b", 0x01020304, 7}, {"c", 300, 0}}, "BIG4", 0x0A0B0C0D);
  MemoryStream stream(image);
  uint8_t head[16];
  stream.ReadExact(head, 16);
  BigHeader header = BigHeader::Decode(head);
  EXPECT_TRUE(header.HasBigMagic());
  EXPECT_EQ(header.archive_size, 0x0A0B0C0Du);
  EXPECT_EQ(header.entry_count, 2);
  // A record takes 8 bytes of offset and size plus its name and a 0 byte: 12 bytes for "a/b" and
  // 10 for "c", after the 16-byte header.
  EXPECT_EQ(header.header_size, 16 + 12 + 10);
  std::vector<BigEntry> entries = ReadDirectory(stream, header.entry_count, "x.big");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "a/b");
  EXPECT_EQ(entries[0].offset, 0x01020304);
  EXPECT_EQ(entries[0].size, 7);
  EXPECT_EQ(entries[1].name, "c");
  EXPECT_EQ(stream.Position(), image.size());
  // Encoding gives the same bytes back.
  EXPECT_EQ(EncodeDirectory({'B', 'I', 'G', '4'}, 0x0A0B0C0D, entries), image);
}

TEST(BigDirectoryTest, NamesCrossingBufferBoundariesReadWhole) {
  std::vector<RawRecord> records;
  // Names made of 1 to 97 repeated letters plus the index digits, 2 to 101 bytes long, so that
  // reads end at many different points inside names.
  for (int i = 0; i < 3000; ++i) {
    records.push_back(
        {std::string(static_cast<size_t>(i % 97 + 1), static_cast<char>('a' + i % 26)) +
             std::to_string(i),
         static_cast<uint32_t>(i), static_cast<uint32_t>(i * 3)});
  }
  Bytes image = RawDirectory(records);
  image.push_back('L');  // bytes after the directory stay unread
  MemoryStream stream(image);
  stream.Seek(16);
  std::vector<BigEntry> entries = ReadDirectory(stream, 3000, "x.big");
  ASSERT_EQ(entries.size(), records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    ASSERT_EQ(entries[i].name, records[i].name) << i;
    ASSERT_EQ(entries[i].size, static_cast<int32_t>(records[i].size)) << i;
  }
  // The reader stops right before the trailing 'L', so it never consumes bytes past the last
  // record.
  EXPECT_EQ(stream.Position(), image.size() - 1);
}

TEST(BigDirectoryTest, DirectoryRunningPastTheEndIsRefused) {
  // Long names leave room for more records than there are, as far as the count
  // check can tell (9 bytes or more each).
  Bytes full = RawDirectory({{"a name of some length", 100, 1}, {"two", 200, 2}});
  // The third image keeps the header, the whole first record (8 bytes of numbers, a 21-byte name
  // and its 0 byte, 30 in all) and only the 4-byte offset of the second record.
  const struct {
    const char* what;
    Bytes image;
    int32_t count;
  } cases[] = {
      {"count beyond records", full, 3},
      {"name without its 0 byte", Bytes(full.begin(), full.end() - 1), 2},
      {"record cut inside its numbers", Bytes(full.begin(), full.begin() + 16 + 30 + 4), 2},
  };
  for (const auto& c : cases) {
    MemoryStream stream(c.image);
    stream.Seek(16);
    try {
      ReadDirectory(stream, c.count, "dir/x.big");
      ADD_FAILURE() << c.what << ": no error";
    } catch (const Error& e) {
      // Only a substring is required, so the message may carry more text around the file name and
      // the phrase.
      EXPECT_NE(std::string(e.what()).find("dir/x.big: directory runs past the end of the file"),
                std::string::npos)
          << c.what << ": " << e.what();
    }
  }
}

TEST(BigDirectoryTest, NegativeOrImpossibleCountIsRefusedBeforeReading) {
  // 24 bytes follow the header: room for at most two records of 9 bytes or more.
  Bytes image = RawDirectory({{"one", 100, 1}, {"two", 200, 2}});
  const struct {
    int32_t count;
    const char* error;
  } cases[] = {
      {3,
       "dir/x.big: entry count 3 is impossible: the 24 bytes after the header hold at most 2 "
       "directory records of 9 bytes or more; the archive is damaged: restore it from a backup"},
      {INT32_MAX, "dir/x.big: entry count 2147483647 is impossible: the 24 bytes after"},
      {-1,
       "dir/x.big: entry count -1 is impossible (the field's top bit is set); the archive is "
       "damaged: restore it from a backup"},
      {INT32_MIN, "dir/x.big: entry count -2147483648 is impossible (the field's top bit is set)"},
  };
  for (const auto& c : cases) {
    MemoryStream stream(image);
    stream.Seek(16);
    try {
      ReadDirectory(stream, c.count, "dir/x.big");
      ADD_FAILURE() << c.count << ": no error";
    } catch (const Error& e) {
      // rfind(prefix, 0) returns 0 only when the message starts with the expected text; the
      // shorter expectations are prefixes of the full messages.
      EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << c.count << ": " << e.what();
    }
    // The stream stays at 16, which shows the count is checked before any record is read.
    EXPECT_EQ(stream.Position(), 16u) << c.count;
  }
}

TEST(BigDirectoryTest, ZeroCountGivesNoEntries) {
  MemoryStream stream(RawDirectory({{"one", 100, 1}}));
  stream.Seek(16);
  // A zero count returns an empty list without moving the stream.
  EXPECT_TRUE(ReadDirectory(stream, 0, "x.big").empty());
  EXPECT_EQ(stream.Position(), 16u);
}

TEST(BigDirectoryTest, DeletedEntriesDoNotCountAndAreNotWritten) {
  // A size of -1 marks a deleted entry: the length counts only the 16-byte header and the 10 bytes
  // of "a", which gives 26.
  std::vector<BigEntry> entries = {{"a", 256, 1}, {"bc", 512, -1}};
  EXPECT_EQ(DirectoryLength(entries), 26);
  Bytes encoded = EncodeDirectory({'B', 'I', 'G', 'F'}, 0, entries);
  // Encoding leaves the deleted record out entirely, as if the directory held only "a".
  EXPECT_EQ(encoded, RawDirectory({{"a", 256, 1}}));
}

}  // namespace
}  // namespace vestrak
