/*
 * Tests the name hash, the fixed record layout and the FatIndex table of archive slots and
 * records. NameHash is checked against known 64-bit answers and against its rule that certain long
 * build paths hash like their short names. The fixture builds fifa.fat images byte by byte with
 * Image, writes them into a temporary working directory, and checks that Load then Save reproduces
 * them exactly. Refused tables must raise Error whose message starts with the path and "is not a
 * valid FAT file". Repairs of short files are reported as notes through a ReportLog sink.
 */
#include "formats/fat_index.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/error.h"
#include "formats_test_util.h"

namespace vestrak {
namespace {

using formats_test::Bytes;
using formats_test::ReadBytes;
using formats_test::ReportLog;
using formats_test::WriteBytes;
using testing::TempWorkingDirectory;

// Each expected 64-bit hash is written as its high and low 32-bit halves so the table stays
// readable.
TEST(NameHashTest, KnownAnswers) {
  const struct {
    const char* name;
    uint32_t high, low;
  } cases[] = {
      {"", 226, 4700322},
      {"a", 227, 155113827},
      {"ab", 69, 823792229},
      {"data/bescene.cs", 228, 3077943044u},
  };
  for (const auto& c : cases) {
    // Joins the halves back into one value, e.g. high 226 shifted left by 32, OR-ed with low
    // 4700322.
    EXPECT_EQ(NameHash(c.name), (uint64_t{c.high} << 32) | c.low) << '"' << c.name << '"';
  }
}

TEST(NameHashTest, LongBuildPathsShareTheShortNamesKey) {
  // Each long build path must give exactly the same key as the short name it stands for.
  EXPECT_EQ(NameHash("C:/FIFA/pc/obj/compressed/bescene.cs"), NameHash("data/bescene.cs"));
  EXPECT_EQ(NameHash("C:/FIFA/pc/obj/compressed/fescene.cs"), NameHash("data/fescene.cs"));
  EXPECT_EQ(NameHash("C:/FIFA/pc/obj/compressed/script.bin"), NameHash("data/cmn/be/script.bin"));
  // Only the exact spelling is replaced.
  EXPECT_NE(NameHash("c:/fifa/pc/obj/compressed/bescene.cs"), NameHash("data/bescene.cs"));
  // Bytes above 127 count as unsigned.
  EXPECT_EQ(NameHash("\xE9") & 0xFFFFFFFFu, ((0x47B8A2u + 0xE9u) * 33u) & 0xFFFFFFFFu);
}

// The expected bytes show the layout: 8 bytes of hash, 4 bytes of signed entry_index (-2 as FE FF
// FF FF), 4 bytes of unpacked size, one byte each of archive and compression, then two zero bytes,
// all little-endian.
TEST(FatEntryTest, EncodesLittleEndianAndDecodesShortRecords) {
  FatRecord entry;
  entry.hash = 0x0102030405060708ull;
  entry.entry_index = -2;
  entry.unpacked_size = 0xA0B0C0D0u;
  entry.archive = 7;
  entry.compression = 1;
  uint8_t bytes[32];
  EncodeFatRecord(entry, bytes);
  const uint8_t expected[20] = {8,    7,    6,    5,    4,    3,    2, 1, 0xFE, 0xFF,
                                0xFF, 0xFF, 0xD0, 0xC0, 0xB0, 0xA0, 7, 1, 0,    0};
  EXPECT_EQ(std::memcmp(bytes, expected, 20), 0);
  FatRecord back = DecodeFatRecord(bytes, 20);
  EXPECT_EQ(back.hash, entry.hash);
  EXPECT_EQ(back.entry_index, -2);
  EXPECT_EQ(back.unpacked_size, entry.unpacked_size);
  // With only 10 bytes the hash is whole, entry_index comes from just its first two bytes (FE FF,
  // so 0xFFFE), and the missing unpacked size reads as 0.
  FatRecord shortened = DecodeFatRecord(bytes, 10);
  EXPECT_EQ(shortened.hash, entry.hash);
  EXPECT_EQ(shortened.entry_index, 0xFFFE);
  EXPECT_EQ(shortened.unpacked_size, 0u);
}

// Image lays out "BFAT", header value 9, the archive count, 16-byte names, a -1 separator, record
// size, entry count, the records, and an optional -1 trailer.
class FatIndexTest : public ::testing::Test {
 protected:
  // A fifa.fat image: slots, second header, records of record_size bytes filled
  // with the record number, and the trailing marker when asked.
  static Bytes Image(int32_t archive_count, int32_t record_size, int32_t entry_count,
                     int32_t records_present, bool trailer = true) {
    Bytes out = {'B', 'F', 'A', 'T', 9, 0, 0, 0};
    Put(out, archive_count);
    for (int32_t i = 0; i < archive_count; ++i) {
      std::string name = "zdata_0" + std::to_string(i) + ".big";
      // Pads each name with NULs, or cuts it, to exactly 16 bytes.
      name.resize(16, '\0');
      out.insert(out.end(), name.begin(), name.end());
    }
    Put(out, -1);
    Put(out, record_size);
    Put(out, entry_count);
    for (int32_t r = 0; r < records_present; ++r) {
      // Every byte of record r is r + 1, so records stay distinguishable in the saved output.
      for (int32_t b = 0; b < record_size; ++b) out.push_back(static_cast<uint8_t>(r + 1));
    }
    if (trailer) Put(out, -1);
    return out;
  }
  // Writes little-endian; the cast to uint32_t makes -1 come out as FF FF FF FF.
  static void Put(Bytes& out, int32_t value) {
    for (int i = 0; i < 4; ++i)
      out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
  }
  std::string Path() const { return dir_ / "fifa.fat"; }

  TempWorkingDirectory dir_;
};

// 1628 bytes = 8 header + 4 count + 100 names of 16 bytes (ending at 1612) + 16 bytes of marker,
// record size 20, entry count 0 and trailer.
TEST_F(FatIndexTest, CreateEmptyWritesTheStandardEmptyTable) {
  FatIndex fat(Path(), nullptr);
  fat.CreateEmpty();
  Bytes bytes = ReadBytes(Path());
  ASSERT_EQ(bytes.size(), 1628u);
  const uint8_t tail[16] = {0xFF, 0xFF, 0xFF, 0xFF, 20,   0,    0,    0,
                            0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::memcmp(bytes.data() + 1612, tail, 16), 0);
  // The created table has header value 0 and slot count 0x64, that is 100 archives.
  EXPECT_EQ(std::memcmp(bytes.data(), "BFAT\0\0\0\0\x64\0\0\0zdata_00.big\0\0\0\0", 28), 0);

  FatIndex loaded(Path(), nullptr);
  loaded.Load();
  ASSERT_EQ(loaded.archive_names().size(), 100u);
  EXPECT_EQ(loaded.archive_names().front(), "zdata_00.big");
  EXPECT_EQ(loaded.archive_names().back(), "zdata_99.big");
  EXPECT_EQ(loaded.entry_count(), 0);
  EXPECT_EQ(loaded.record_size(), 20);
  EXPECT_EQ(loaded.marker(), -1);
}

TEST_F(FatIndexTest, LoadAndSaveRoundTripBytes) {
  // Sizes below 20 and up to 32 all load and save byte for byte.
  for (int32_t record_size : {20, 24, 32, 8}) {
    Bytes image = Image(3, record_size, 4, 4);
    WriteBytes(Path(), image);
    ReportLog log;
    FatIndex fat(Path(), &log.sink);
    fat.Load();
    EXPECT_TRUE(log.lines.empty()) << record_size;
    EXPECT_EQ(fat.header_value(), 9u);
    EXPECT_EQ(fat.archive_names()[2], "zdata_02.big");
    ASSERT_EQ(fat.records().size(), 4u);
    fat.Save();
    EXPECT_EQ(ReadBytes(Path()), image) << "record size " << record_size;
  }
}

// Seven 20-byte records plus 10 stray bytes give 150 bytes against the 200 promised; Load keeps
// the 7 whole records, lowers entry_count to 7 and logs a single note.
TEST_F(FatIndexTest, ShortFileLosesItsIncompleteRecordsWithAReport) {
  // 10 records of 20 bytes promised, 150 bytes behind the second header.
  Bytes image = Image(2, 20, 10, 7, false);
  image.insert(image.end(), 10, 0xAA);
  WriteBytes(Path(), image);
  ReportLog log;
  FatIndex fat(Path(), &log.sink);
  fat.Load();
  EXPECT_EQ(fat.entry_count(), 7);
  EXPECT_EQ(fat.records().size(), 7u);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].kind, MessageKind::kNote);
  EXPECT_EQ(log.lines[0].text, "FAT is slightly damaged... fixing");
}

TEST_F(FatIndexTest, ImpossibleTablesAreRefusedWithTheFileName) {
  Bytes bad_magic = Image(1, 20, 0, 0);
  bad_magic[0] = 'b';
  Bytes lying_archive_count = Image(1, 20, 0, 0);
  // The archive count begins at offset 8, so byte 10 is its third byte; so many 16-byte names
  // cannot fit in the file.
  lying_archive_count[10] = 0x10;  // 1 becomes 0x100001 slots
  const Bytes whole = Image(1, 20, 0, 0);
  const struct {
    const char* what;
    Bytes image;
  } cases[] = {
      {"record size 0", Image(1, 0, 3, 0)},
      {"record size 33", Image(1, 33, 1, 1)},
      {"record size negative", Image(1, -20, 1, 0)},
      {"entry count negative", Image(1, 20, -1, 0)},
      {"archive count negative", Image(-1, 20, 0, 0)},
      {"archive count beyond the file", lying_archive_count},
      {"cut inside the header", Bytes{'B', 'F', 'A', 'T', 0}},
      {"cut inside the second header", Bytes(whole.begin(), whole.begin() + 32)},
  };
  for (const auto& c : cases) {
    WriteBytes(Path(), c.image);
    FatIndex fat(Path(), nullptr);
    try {
      fat.Load();
      ADD_FAILURE() << c.what << ": loaded";
    } catch (const Error& e) {
      // Only a prefix match is required, so the message may carry more detail after it.
      EXPECT_EQ(std::string(e.what()).rfind(Path() + " is not a valid FAT file", 0), 0u)
          << c.what << ": " << e.what();
    }
  }
  WriteBytes(Path(), bad_magic);
  FatIndex fat(Path(), nullptr);
  try {
    fat.Load();
    ADD_FAILURE() << "wrong magic loaded";
  } catch (const Error& e) {
    // Wrong magic must give exactly this message, with nothing appended.
    EXPECT_EQ(std::string(e.what()), Path() + " is not a valid FAT file");
  }
}

// Lookup returns the position of the first record with the name's hash, or -1 when none has it.
TEST_F(FatIndexTest, LookupFindsTheFirstRecordOfAHash) {
  FatIndex fat(Path(), nullptr);
  EXPECT_EQ(fat.Lookup("a"), -1);
  FatRecord entry;
  entry.hash = NameHash("x");
  fat.Add(1, entry);
  entry.hash = NameHash("a");
  entry.entry_index = 10;
  fat.Add(2, entry);
  entry.entry_index = 11;
  fat.Add(3, entry);
  EXPECT_EQ(fat.Lookup("a"), 1);
  EXPECT_EQ(fat.Lookup("x"), 0);
  EXPECT_EQ(fat.Lookup("missing"), -1);
  // A record edited in place by its owner is still found correctly.
  fat.records()[1].hash = 0;
  EXPECT_EQ(fat.Lookup("a"), 2);
  // Clear removes all records and resets entry_count to 0.
  fat.Clear();
  EXPECT_EQ(fat.Lookup("a"), -1);
  EXPECT_EQ(fat.entry_count(), 0);
}

// Add sets archive from its slot argument, replacing the record's own 99, while fields such as
// reserved pass through unchanged.
TEST_F(FatIndexTest, AddStoresTheArchiveSlot) {
  FatIndex fat(Path(), nullptr);
  FatRecord entry;
  entry.archive = 99;
  entry.reserved[3] = 5;
  fat.Add(7, entry);
  EXPECT_EQ(fat.records()[0].archive, 7);
  EXPECT_EQ(fat.records()[0].reserved[3], 5);
  EXPECT_EQ(fat.entry_count(), 1);
}

// A 5000-byte read-only file is replaced by the 1628-byte empty table, and no '~' temporary file
// may remain beside it.
TEST_F(FatIndexTest, SaveReplacesAReadOnlyFileWhole) {
  WriteBytes(Path(), Bytes(5000, 0x55));
  formats_test::SetWritable(Path(), false);
  FatIndex fat(Path(), nullptr);
  fat.CreateEmpty();
  EXPECT_EQ(ReadBytes(Path()).size(), 1628u);
  EXPECT_TRUE(formats_test::TempFilesIn(dir_.path()).empty());
}

// Size 40 is above the 32 the round-trip test shows working; Save throws and the file keeps its
// earlier 1628 bytes.
TEST_F(FatIndexTest, SaveRefusesARecordSizeItCannotWrite) {
  FatIndex fat(Path(), nullptr);
  fat.CreateEmpty();
  fat.set_record_size(40);
  EXPECT_THROW(fat.Save(), Error);
  EXPECT_EQ(ReadBytes(Path()).size(), 1628u);
}

}  // namespace
}  // namespace vestrak
