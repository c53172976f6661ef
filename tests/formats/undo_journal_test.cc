#include "formats/undo_journal.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "base/error.h"
#include "base/stream.h"
#include "formats/big_archive.h"
#include "formats_test_util.h"
#include "platform/file.h"

namespace vestrak::formats_test {
namespace {

using testing::MakeBig;
using testing::TempWorkingDirectory;

// Larger than the writer's 1 MiB copy buffer, so a replacement is written in steps.
constexpr size_t kLarge = 3 << 20;

class UndoJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    original_ = MakeBig({{"a.dat", Bytes(kLarge, 'a')}, {"b.dat", Bytes(200, 'b')}});
    WriteBytes(Path(), original_);
  }
  std::string Path() const { return dir_ / "a.big"; }
  std::string JournalPath() const { return UndoJournalPath(Path()); }
  std::unique_ptr<platform::File> OpenFile() {
    return platform::File::Open(Path(), platform::OpenMode::kReadWrite);
  }
  // A run that saved regions, then wrote part of its batch and stopped.
  void StopHalfway(const std::vector<UndoRegion>& regions) {
    auto file = OpenFile();
    UndoJournal journal(*file, Path(), regions);
    file->Seek(regions.front().offset);
    file->Write("XXXX", 4);
    file->SetSize(file->Size() + 1000);  // a reserve that grew the file
  }

  TempWorkingDirectory dir_;
  ReportLog log_;
  Bytes original_;
};

TEST_F(UndoJournalTest, OpenRollsBackABatchStoppedHalfway) {
  const ParsedBig parsed = ParseBig(original_);
  StopHalfway({{0, 64}, {parsed.records[0].offset, kLarge}, {parsed.records[1].offset, 5000}});
  ASSERT_TRUE(Exists(JournalPath()));

  BigArchive big(Path(), &log_.sink);
  big.Open();
  EXPECT_EQ(ReadBytes(Path()), original_);
  EXPECT_FALSE(Exists(JournalPath()));
  EXPECT_TRUE(log_.Contains(Path() + ": an earlier run stopped while it wrote into this archive"));
  EXPECT_EQ(big.entries().size(), 2u);
}

// A journal cut short or torn by a power loss was never vouched for by its
// flush, so the archive was not touched yet: it is dropped, the archive kept.
TEST_F(UndoJournalTest, JournalCutShortOrTornIsDiscardedAndTheArchiveLeftAlone) {
  const std::function<void(Bytes&)> damages[] = {
      [](Bytes& journal) { journal.resize(journal.size() - 3); },  // stopped in the trailer
      [](Bytes& journal) { journal[27] ^= 0xFF; },                 // a region's offset torn
      [](Bytes& journal) { journal[40] ^= 0x01; },                 // a saved byte torn
  };
  for (const auto& damage : damages) {
    {
      auto file = OpenFile();
      UndoJournal journal(*file, Path(), {{0, 64}});
    }
    Bytes journal = ReadBytes(JournalPath());
    damage(journal);
    WriteBytes(JournalPath(), journal);

    BigArchive big(Path(), &log_.sink);
    big.Open();
    EXPECT_EQ(ReadBytes(Path()), original_);
    EXPECT_FALSE(Exists(JournalPath()));
    EXPECT_FALSE(log_.Contains(Path() + ": an earlier run"));
  }
}

TEST_F(UndoJournalTest, InPlaceBatchThatFailsHalfwayLeavesEveryEntryOld) {
  BigArchive big(Path(), nullptr);
  big.Open();
  FailingStream source(Bytes(kLarge - 100, 'n'), 1 << 20);
  EXPECT_NE(ErrorOf([&] { big.ApplyChanges({0}, {&source}, {}); }).find("simulated read failure"),
            std::string::npos);
  EXPECT_EQ(ReadBytes(Path()), original_);
  EXPECT_FALSE(Exists(JournalPath()));
  EXPECT_EQ(big.entries()[0].size, static_cast<int32_t>(kLarge));

  MemoryStream good(Bytes(kLarge - 100, 'n'));
  big.ApplyChanges({0}, {&good}, {});
  const Bytes after = ReadBytes(Path());
  EXPECT_EQ(EntryData(after, ParseBig(after).records[0]), Bytes(kLarge - 100, 'n'));
  EXPECT_FALSE(Exists(JournalPath()));
}

}  // namespace
}  // namespace vestrak::formats_test
