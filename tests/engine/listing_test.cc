/*
 * Tests listing and unpacking of a mounted file system. ListFileSystem with false lists only
 * entries whose size or compression class differs from fifa.fat, each as archive number and name;
 * with true it lists every entry. DepackFileSystem writes each archive's entries into one flat
 * folder, with path signs escaped in the names.
 */
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "formats/name_hash.h"

namespace vestrak::testing {
namespace {

using ListingTest = EngineTest;

TEST_F(ListingTest, DifferenceListingComparesSizeAndClassWithFat) {
  FatImage fat = DefaultFatNames(101);
  const Bytes packed = {0x10, 0xFB, 0x00, 0x00, 0x09, 1, 2, 3, 4};
  WriteBytes(Path("zdata_07.big"), MakeBig({{"same.dat", ToBytes("12345")},
                                            {"data/size.dat", ToBytes("1234")},
                                            {"class.dat", packed},
                                            {"unknown.dat", ToBytes("1")}}));
  // The 101-name FAT makes slot 100 valid, and it appears as a three-digit number in the listing.
  WriteBytes(Path("zdata_100.big"), MakeBig({{"late.dat", ToBytes("1")}}));
  fat.records = {{NameHash("same.dat"), 0, 5, 7, 0},
                 {NameHash("data/size.dat"), 1, 5, 7, 0},
                 {NameHash("class.dat"), 2, 9, 7, 0},    // right size, but says raw
                 {NameHash("late.dat"), 0, 1, 100, 7}};  // any byte but 1 reads "raw"
  WriteBytes(Path("fifa.fat"), MakeFat(fat));

  auto engine = NewEngine(dir_);
  engine->MountFS();
  // same.dat matches; data/size.dat has 4 bytes against 5; class.dat is packed but recorded raw;
  // unknown.dat has no record. late.dat's compression 7 counts as raw, which matches its data.
  EXPECT_EQ(
      ListFileSystem(*engine, false),
      (std::vector<std::string>{"07    data/size.dat", "07    class.dat", "07    unknown.dat"}));
  EXPECT_EQ(ListFileSystem(*engine, true),
            (std::vector<std::string>{"07    same.dat", "07    data/size.dat", "07    class.dat",
                                      "07    unknown.dat", "100    late.dat"}));
}

TEST_F(ListingTest, DepackWritesEveryArchiveFlatWithEscapedNames) {
  MakeFs({{0, {{"data/a:b.dat", ToBytes("A")}}}, {3, {{"x.dat", ToBytes("X")}, {"y", {}}}}});
  std::filesystem::create_directories(Path("out"));
  {
    auto engine = NewEngine(dir_);
    engine->MountFS();
    DepackFileSystem(*engine, Path("out/"), false, &sink_);
  }
  // Both slash and colon are replaced, so the file lands directly in out/ rather than in a
  // subfolder.
  EXPECT_EQ(ReadBytes(Path("out/data[slash]a[colon]b.dat")), ToBytes("A"));
  EXPECT_EQ(ReadBytes(Path("out/x.dat")), ToBytes("X"));
  EXPECT_TRUE(ReadBytes(Path("out/y")).empty());
  EXPECT_TRUE(Logged(MessageKind::kStep, "Extracting " + Path("zdata_03.big"))) << Log();
}

}  // namespace
}  // namespace vestrak::testing
