/*
 * Tests how the engine rebuilds fifa.fat and the .bh header files from mounted archives. FAT
 * records take each entry's measured size and compression class, and the game's patterns then
 * override them. Header files copy each archive's directory behind a BINF header. An archive whose
 * name holds no .big gets no header and is left untouched.
 */
#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace vestrak::testing {
namespace {

using IndexRebuildTest = EngineTest;

// Builds an entry with the two marker bytes the engine reads as compressed, then the unpacked size
// as three big-endian bytes, zero-padded to total. For example, 4660 gives 0x00, 0x12, 0x34.
Bytes CompressedHeader(uint32_t unpacked, size_t total) {
  Bytes data = {0x10, 0xFB, static_cast<uint8_t>(unpacked >> 16),
                static_cast<uint8_t>(unpacked >> 8), static_cast<uint8_t>(unpacked)};
  data.resize(total, 0);
  return data;
}

TEST_F(IndexRebuildTest, RecordsMeasuredValuesThenTheGamePatterns) {
  MakeFs({{0,
           {{"m228__morph_target.o", CompressedHeader(4660, 40)},
            {"m228__kit.o", CompressedHeader(4660, 40)},
            {"setplays.big", CompressedHeader(70000, 40)},
            {"big.dat", CompressedHeader(0x900000, 8)},
            {"tiny.dat", {0x10, 0xFB, 0x01}}}}});
  {
    EngineOptions options;
    options.game_type = "fifa06";
    auto engine = NewEngine(dir_, options);
    engine->MountFS();
    engine->WriteFat();
    EXPECT_TRUE(Logged(MessageKind::kNote, "We use fifa06 FAT")) << Log();
  }
  FatImage fat = ParseFat(ReadBytes(Path("fifa.fat")));
  ASSERT_EQ(fat.records.size(), 5u);
  EXPECT_EQ(fat.names.size(), 100u);
  const std::pair<uint32_t, uint8_t> want[] = {
      {4660, 1}, {75920, 1}, {18591, 0}, {9437184, 1}, {3, 0}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(fat.records[i].size, want[i].first) << i;
    EXPECT_EQ(fat.records[i].compression, want[i].second) << i;
    EXPECT_EQ(fat.records[i].index, static_cast<int32_t>(i));
  }

  // The listing measures without patterns, so the patterned entries disagree.
  auto engine = NewEngine(dir_);
  engine->MountFS();
  // The compressed entries that no pattern changed are not listed.
  EXPECT_EQ(ListFileSystem(*engine, false),
            (std::vector<std::string>{"00    m228__kit.o", "00    setplays.big"}));
}

TEST_F(IndexRebuildTest, HeaderFilesRepeatEachDirectory) {
  MakeFs({{0, {{"a", ToBytes("1")}, {"b", ToBytes("22")}, {"c", ToBytes("333")}}}});
  {
    auto engine = NewEngine(dir_);
    engine->MountFS();
    engine->WriteHeaderFiles();
  }
  EXPECT_TRUE(Logged(MessageKind::kNote, "Writing zdata_00.bh...")) << Log();
  Bytes bh = ReadBytes(Path("zdata_00.bh"));
  // A 16-byte header plus one 8-byte directory row for each of the three entries makes 40.
  ASSERT_EQ(bh.size(), 40u);
  EXPECT_EQ(std::string(bh.begin(), bh.begin() + 4), "BINF");
  EXPECT_EQ(bh[4], 40);   // little-endian length
  EXPECT_EQ(bh[15], 40);  // big-endian length
  EXPECT_EQ(bh[11], 3);   // big-endian count
  Bytes big = ReadBytes(Path("zdata_00.big"));
  // Header bytes 16 to 23 equal the archive's first directory row at the same offset.
  EXPECT_TRUE(std::equal(bh.begin() + 16, bh.begin() + 24, big.begin() + 16))
      << "offset and size of the first entry";
}

TEST_F(IndexRebuildTest, ArchiveNameWithoutBigGetsNoHeaderAndStaysIntact) {
  FatImage fat = DefaultFatNames(2);
  fat.names[1] = "zdata_01.dat";
  const Bytes archive = MakeBig({{"a", ToBytes("1")}});
  WriteBytes(Path("zdata_01.dat"), archive);
  WriteBytes(Path("fifa.fat"), MakeFat(fat));
  {
    auto engine = NewEngine(dir_);
    engine->MountFS();
    engine->WriteHeaderFiles();
  }
  EXPECT_TRUE(Logged(MessageKind::kWarning,
                     "No header file written for zdata_01.dat: its name holds no \".big\""))
      << Log();
  // The archive must match byte for byte, so neither mounting nor the header step wrote into it.
  EXPECT_EQ(ReadBytes(Path("zdata_01.dat")), archive);
}

}  // namespace
}  // namespace vestrak::testing
