/*
 * Checks the .bh header file that a BIG archive writes beside itself, and the bytes
 * EncodeHeaderFile gives for an empty directory. The file starts with "BINF", the file's length as
 * a little-endian value, the entry count and the file's length again as big-endian values. It then
 * repeats each directory entry's offset and size as big-endian pairs of 8 bytes, without the
 * names.
 */
#include "formats/bh_file.h"

#include <gtest/gtest.h>

#include "formats/big_archive.h"
#include "formats_test_util.h"

namespace vestrak {
namespace {

using formats_test::Bytes;
using formats_test::ReadBytes;
using formats_test::ToBytes;
using formats_test::WriteBytes;
using testing::MakeBig;
using testing::TempWorkingDirectory;

TEST(BhFileTest, RepeatsTheDirectoryWithoutNames) {
  TempWorkingDirectory dir;
  // MakeBig places each entry's data on a 256-byte boundary, as the expected offsets show: "a" at
  // 256, "b/c" at 512, and "d" at 1024, the first boundary after 512+300=812.
  WriteBytes(dir / "zdata_03.big",
             MakeBig({{"a", ToBytes("1")}, {"b/c", Bytes(300, 2)}, {"d", ToBytes("")}}));
  // An existing read-only .bh is replaced whole.
  WriteBytes(dir / "zdata_03.bh", Bytes(100, 9));
  formats_test::SetWritable(dir / "zdata_03.bh", false);
  BigArchive big(dir / "zdata_03.big", nullptr);
  big.Open();
  big.WriteHeaderFile(dir / "zdata_03.bh");
  // 40 = 16 bytes of header plus 3 entries of 8 bytes. It is stored once little-endian at byte 4
  // and once big-endian at byte 12, with the count 3 between them. The size 300 of "b/c" appears
  // as 0x00 0x00 0x01 0x2C.
  const Bytes expected = {'B', 'I', 'N', 'F', 40, 0, 0, 0,    0, 0, 0, 3,
                          0,   0,   0,   40,  0,  0, 1, 0,    0, 0, 0, 1,  // a: 256, 1
                          0,   0,   2,   0,   0,  0, 1, 0x2C,              // b/c: 512, 300
                          0,   0,   4,   0,   0,  0, 0, 0};                // d: 1024, 0
  EXPECT_EQ(ReadBytes(dir / "zdata_03.bh"), expected);
  // Replacing the read-only file must not leave any temporary file behind in the folder.
  EXPECT_TRUE(formats_test::TempFilesIn(dir.path()).empty());
}

TEST(BhFileTest, EmptyDirectoryGivesTheBareHeader) {
  // With no entries, both length fields hold 16, the header alone, and the count is 0.
  EXPECT_EQ(EncodeHeaderFile({}),
            (Bytes{'B', 'I', 'N', 'F', 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16}));
}

}  // namespace
}  // namespace vestrak
