/*
 * Tests FilePool, which hands out streams while keeping a bounded number of files open. A pool of
 * 8 serves 300 streams, and each stream resumes at its saved position after being reopened. A pool
 * of 1 shows that a created file is reopened for writing rather than created again. Opening a
 * missing file fails, and so does creating an existing file a second time.
 */
#include "engine/file_pool.h"

#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace vestrak::testing {
namespace {

using FilePoolTest = EngineTest;
using platform::OpenMode;
using platform::Share;

TEST_F(FilePoolTest, KeepsAtMostItsLimitOpenAndReopensWhereItLeftOff) {
  FilePool pool(8);
  std::vector<std::shared_ptr<Stream>> streams;
  for (int i = 0; i < 300; ++i) {
    WriteBytes(Path("f" + std::to_string(i)), ToBytes("file " + std::to_string(i) + " data"));
    streams.push_back(
        pool.Open(Path("f" + std::to_string(i)), OpenMode::kRead, Share::kShared, OpenMode::kRead));
    char first[5];
    ASSERT_EQ(streams.back()->Read(first, 5), 5u);
    // Reading forces each new file open, and the bound must hold after every one of the 300 opens.
    EXPECT_LE(pool.open_count(), 8u);
  }
  for (int i = 0; i < 300; ++i) {
    const std::string rest = std::to_string(i) + " data";  // after "file "
    std::string got(rest.size(), '\0');
    // Every stream read 5 bytes before later opens pushed it out, so its position must survive the
    // reopen.
    ASSERT_EQ(streams[i]->Position(), 5u);
    ASSERT_EQ(streams[i]->Read(got.data(), got.size()), got.size());
    EXPECT_EQ(got, rest);
    EXPECT_EQ(streams[i]->Size(), 5 + rest.size());
  }
  streams.clear();
  // Dropping every stream closes its file, leaving nothing open.
  EXPECT_EQ(pool.open_count(), 0u);
}

TEST_F(FilePoolTest, NewFileIsReopenedForWritingAndMissingFileFailsAtOpen) {
  FilePool pool(1);
  auto created =
      pool.Open(Path("new"), OpenMode::kCreateNew, Share::kExclusive, OpenMode::kReadWrite);
  created->Write("abc", 3);
  WriteBytes(Path("other"), ToBytes("o"));
  auto other = pool.Open(Path("other"), OpenMode::kRead, Share::kShared, OpenMode::kRead);
  created->Write("def", 3);  // reopened: the first file was closed for the second
  created->SetSize(5);
  other.reset();
  created.reset();
  EXPECT_EQ(ReadBytes(Path("new")), ToBytes("abcde"));
  EXPECT_THROW(pool.Open(Path("missing"), OpenMode::kRead, Share::kShared, OpenMode::kRead),
               std::exception);
  EXPECT_THROW(
      pool.Open(Path("new"), OpenMode::kCreateNew, Share::kExclusive, OpenMode::kReadWrite),
      std::exception);
}

}  // namespace
}  // namespace vestrak::testing
