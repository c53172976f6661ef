/*
 * Builds BIG archives with MakeBig, plans entry replacements and additions with PlanChanges, and
 * runs each plan through PlanWriter twice: once over platform::File objects in a temporary working
 * directory and once over MemoryStream objects. The written bytes of both runs must match, so the
 * file path and the buffered path are checked against each other rather than against a hand-made
 * image. Each run gets its own plan built from its own set of streams, because a plan holds
 * pointers to the streams it will read from. Directories come from the independent ParseBig, not
 * from the code under test.
 */
#include "formats/plan_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "formats/big_change_plan.h"
#include "formats_test_util.h"
#include "platform/file.h"

namespace vestrak {
namespace {

using formats_test::Bytes;
using formats_test::ParseBig;
using formats_test::ReadBytes;
using formats_test::WriteBytes;
using testing::MakeBig;
using testing::TempWorkingDirectory;

// Bytes that differ at every position, so data copied from or to a wrong
// offset shows.
Bytes Pattern(size_t n, uint32_t seed) {
  // A linear congruential step that wraps modulo 2^32; the top byte is taken because the low bits
  // of such a generator repeat with short periods. Each test gives each buffer a different seed,
  // so no two buffers hold the same bytes.
  Bytes bytes(n);
  uint32_t x = seed;
  for (uint8_t& b : bytes) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return bytes;
}

// The same plan carried out on files (copied by the system) and on memory
// streams (copied through the buffer) must give the same bytes.
class PlanWriterTest : public ::testing::Test {
 protected:
  // The data is written to disk first and then opened read-write, so the handle sees exactly those
  // bytes and ReadBytes can check the file afterwards.
  std::unique_ptr<platform::File> FileWith(const std::string& name, const Bytes& data) {
    WriteBytes(dir_ / name, data);
    return platform::File::Open(dir_ / name, platform::OpenMode::kReadWrite);
  }
  // Converts ParseBig's unsigned records into BigEntry values. The casts to int32_t keep their
  // values here because every offset and size in these tests stays far below 2^31 (the largest
  // image is about 33 MiB).
  static std::vector<BigEntry> EntriesOf(const Bytes& image) {
    std::vector<BigEntry> entries;
    for (const auto& record : ParseBig(image).records) {
      entries.push_back(
          {record.name, static_cast<int32_t>(record.offset), static_cast<int32_t>(record.size)});
    }
    return entries;
  }

  TempWorkingDirectory dir_;
  // Discards the writer's reports, which these tests do not check.
  PlanWriter::Reporter ignore_ = [](const std::string&) {};
};

TEST_F(PlanWriterTest, RewriteBetweenFilesMatchesTheBufferedCopy) {
  // The middle entry spans more than one write-back step, so the copy of the
  // stretch behind the grown entry runs in several pieces.
  const Bytes archive_image = MakeBig({{"small", Pattern(1000, 1)},
                                       {"grows", Pattern(5000, 2)},
                                       {"large", Pattern((33u << 20) + 100, 3)},
                                       {"last", Pattern(300, 4)}});
  // fits (700 bytes) is no longer than "small" (1000 bytes), so it can be overlaid in its old
  // slot. grown (9000 bytes) is longer than "grows" (5000 bytes), which is what forces the plan to
  // rewrite the archive.
  const Bytes fits = Pattern(700, 5), grown = Pattern(9000, 6), added = Pattern(4321, 7);
  auto archive_file = FileWith("a.big", archive_image);
  auto fits_file = FileWith("fits", fits);
  auto grown_file = FileWith("grown", grown);
  auto added_file = FileWith("added", added);
  auto out_file = platform::File::Open(dir_ / "out", platform::OpenMode::kCreateNew);
  MemoryStream archive_memory(archive_image), fits_memory(fits), grown_memory(grown),
      added_memory(added), out_memory;

  const std::vector<BigEntry> entries = EntriesOf(archive_image);
  // Index 0 ("small") takes fits and index 1 ("grows") takes grown, while added becomes a new
  // entry named "new".
  auto plan_for = [&](Stream& fits_data, Stream& grown_data, Stream& added_data) {
    return PlanChanges("a.big", entries, static_cast<int64_t>(archive_image.size()),
                       {{0, &fits_data}, {1, &grown_data}}, {{"new", &added_data}});
  };
  const BigPlan on_files = plan_for(*fits_file, *grown_file, *added_file);
  const BigPlan in_memory = plan_for(fits_memory, grown_memory, added_memory);
  ASSERT_TRUE(on_files.rewrite);
  ASSERT_EQ(on_files.in_place.size(), 1u);  // "small" is overlaid, not written

  PlanWriter().WriteRewrite(on_files, *archive_file, *out_file, ignore_);
  PlanWriter().WriteRewrite(in_memory, archive_memory, out_memory, ignore_);
  // Closing the output file before ReadBytes makes every write visible on disk.
  out_file.reset();
  EXPECT_TRUE(ReadBytes(dir_ / "out") == out_memory.data());
  EXPECT_EQ(out_memory.data().size(), static_cast<size_t>(in_memory.final_length));
  // A rewrite goes to the separate output, so the source archive must come through byte for byte
  // unchanged.
  EXPECT_TRUE(ReadBytes(dir_ / "a.big") == archive_image);
  // Data streams are left where reading them would leave them.
  EXPECT_EQ(grown_file->Position(), grown_memory.Position());
  EXPECT_EQ(added_file->Position(), added_memory.Position());
}

TEST_F(PlanWriterTest, InPlaceWriteFromAFileMatchesTheBufferedCopy) {
  const Bytes archive_image = MakeBig({{"a", Pattern(3000, 1)}, {"b", Pattern(10, 2)}});
  const Bytes fits = Pattern(2100, 3);
  auto archive_file = FileWith("a.big", archive_image);
  auto fits_file = FileWith("fits", fits);
  MemoryStream archive_memory(archive_image), fits_memory(fits);
  const std::vector<BigEntry> entries = EntriesOf(archive_image);
  const int64_t length = static_cast<int64_t>(archive_image.size());

  // Replacing "a" (3000 bytes) with 2100 bytes fits its slot, so PlanChanges chooses an in-place
  // write and the next line asserts that.
  BigPlan on_files = PlanChanges("a.big", entries, length, {{0, fits_file.get()}}, {});
  BigPlan in_memory = PlanChanges("a.big", entries, length, {{0, &fits_memory}}, {});
  ASSERT_FALSE(on_files.rewrite);
  PlanWriter().WriteInPlace(on_files, *archive_file, ignore_);
  PlanWriter().WriteInPlace(in_memory, archive_memory, ignore_);
  // The file is closed before it is read back.
  archive_file.reset();
  EXPECT_TRUE(ReadBytes(dir_ / "a.big") == archive_memory.data());
  // Without this check, two runs that both left the archive untouched would still compare equal.
  EXPECT_FALSE(archive_memory.data() == archive_image);
}

}  // namespace
}  // namespace vestrak
