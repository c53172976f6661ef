// The whole-file wrappers: detection, in-place compression and decompression,
// and that damaged or oversized input never changes a file.
#include "formats/compressed_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <thread>

#include "base/error.h"
#include "bench/refpack_test_data.h"
#include "codecs/refpack.h"
#include "platform/file_system.h"
#include "support/file_bytes.h"
#include "support/scoped_temp_dir.h"

namespace vestrak::testing {
namespace {

const Bytes kCompressedAbcde = {0x10, 0xFB, 0, 0, 5, 0xE0, 'a', 'b', 'c', 'd', 0xFD, 'e'};

class RefPackFileTest : public ::testing::Test {
 protected:
  ScopedTempDir dir_;
};

TEST_F(RefPackFileTest, CompressAndDecompressInPlace) {
  const std::string path = dir_ / "kit.fsh";
  const Bytes original = testdata::GameData(300000, 31);
  WriteBytes(path, original);
  EXPECT_FALSE(IsCompressedFile(path));
  CompressFile(path);
  const Bytes packed = ReadBytes(path);
  EXPECT_EQ(packed, RefPackCompress(original.data(), original.size()));
  EXPECT_TRUE(IsCompressedFile(path));
  CompressFile(path);  // already compressed: never nests
  EXPECT_EQ(ReadBytes(path), packed);
  DecompressFile(path);
  EXPECT_EQ(ReadBytes(path), original);
  DecompressFile(path);  // not compressed: nothing happens
  EXPECT_EQ(ReadBytes(path), original);
}

TEST_F(RefPackFileTest, EmptyAndTinyFiles) {
  const std::string path = dir_ / "empty.dat";
  WriteBytes(path, Bytes{});
  EXPECT_FALSE(IsCompressedFile(path));
  CompressFile(path);
  EXPECT_EQ(ReadBytes(path), Bytes({0x10, 0xFB, 0, 0, 0, 0xFC}));
  DecompressFile(path);
  EXPECT_TRUE(ReadBytes(path).empty());
  WriteBytes(path, Bytes{0x10});
  EXPECT_FALSE(IsCompressedFile(path));
}

TEST_F(RefPackFileTest, MissingFilesAreLeftAlone) {
  const std::string path = dir_ / "missing.dat";
  EXPECT_NO_THROW(CompressFile(path));
  EXPECT_NO_THROW(DecompressFile(path));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_THROW(IsCompressedFile(path), Error);
}

TEST_F(RefPackFileTest, ReadOnlyFilesAreRewritten) {
  const std::string path = dir_ / "locked.dat";
  WriteBytes(path, ToBytes("abcde"));
  platform::SetReadOnly(path);
  CompressFile(path);
  EXPECT_EQ(ReadBytes(path), kCompressedAbcde);
  platform::SetReadOnly(path);
  DecompressFile(path);
  EXPECT_EQ(ReadBytes(path), ToBytes("abcde"));
}

TEST_F(RefPackFileTest, DamagedFileRaisesWithItsPathAndStaysUnchanged) {
  const std::string path = dir_ / "broken.qfs";
  Bytes damaged = RefPackCompress(Bytes(5000, 'z').data(), 5000);
  damaged.pop_back();  // the end command
  damaged[4] = 0xFF;   // declared size no longer reached
  WriteBytes(path, damaged);
  try {
    DecompressFile(path);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find(path + ": compressed data is damaged"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(ReadBytes(path), damaged);
}

// A large file is written while it is decoded: damage found megabytes into the
// stream still leaves the old file, and no part of the new one behind.
TEST_F(RefPackFileTest, DamageLateInALargeFileLeavesItUnchanged) {
  const std::string path = dir_ / "large.qfs";
  const Bytes text = testdata::EnglishText(6000000, 9);
  Bytes damaged = RefPackCompress(text.data(), text.size());
  damaged.resize(damaged.size() * 9 / 10);  // ends before the declared size
  WriteBytes(path, damaged);
  EXPECT_THROW(DecompressFile(path), Error);
  EXPECT_EQ(ReadBytes(path), damaged);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    EXPECT_EQ(entry.path().filename(), "large.qfs");
    ++files;
  }
  EXPECT_EQ(files, 1);
}

// Files of every size in a row, and two threads at once: each result is exactly
// its own file's, whatever an earlier, larger file left in the output buffer.
TEST_F(RefPackFileTest, FilesOneAfterAnotherAndSideBySide) {
  auto round_trips = [this](int thread) {
    const size_t sizes[] = {700000, 3, 0, 100000, 65536, 2000000, 70000, 4500000};
    for (size_t k = 0; k < std::size(sizes); ++k) {
      const std::string path = dir_ / ("f" + std::to_string(thread) + "_" + std::to_string(k));
      const Bytes original =
          k % 2 == 0 ? testdata::EnglishText(sizes[k], k + 1) : testdata::GameData(sizes[k], k + 1);
      WriteBytes(path, original);
      CompressFile(path);
      EXPECT_EQ(ReadBytes(path), RefPackCompress(original.data(), original.size())) << path;
      DecompressFile(path);
      EXPECT_EQ(ReadBytes(path), original) << path;
    }
  };
  round_trips(0);
  std::thread other(round_trips, 1);
  round_trips(2);
  other.join();
}

TEST_F(RefPackFileTest, OversizedFileIsRefusedUnchanged) {
  const std::string path = dir_ / "huge.big";
  WriteBytes(path, ToBytes("BIGF"));
  std::filesystem::resize_file(path, kMaxRefPackInput + 1);
  try {
    CompressFile(path);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("too large to compress"), std::string::npos);
  }
  EXPECT_EQ(std::filesystem::file_size(path), kMaxRefPackInput + 1);
  EXPECT_FALSE(IsCompressedFile(path));
}

}  // namespace
}  // namespace vestrak::testing
