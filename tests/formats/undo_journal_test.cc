#include "formats/undo_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "base/error.h"
#include "base/stream.h"
#include "formats/big_archive.h"
#include "formats_test_util.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "support/undo_journal_bytes.h"

namespace vestrak::formats_test {
namespace {

using testing::MakeBig;
using testing::MakeUndoJournal;
using testing::SealUndoJournal;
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
  // The batch's target: the archive's first 64 bytes with "XXXX" over the
  // first four, and 1000 bytes more.
  void StopHalfway(const std::vector<UndoRegion>& regions) {
    auto file = OpenFile();
    Bytes head(original_.begin(), original_.begin() + 64);
    std::copy_n("XXXX", 4, head.begin());
    UndoJournal journal(*file, Path(), regions, {original_.size() + 1000, head});
    file->Seek(0);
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
      [](Bytes& journal) { journal[35] ^= 0xFF; },                 // a region's offset torn
      [](Bytes& journal) { journal[60] ^= 0x01; },                 // a saved byte torn
  };
  for (const auto& damage : damages) {
    {
      auto file = OpenFile();
      UndoJournal journal(*file, Path(), {{0, 64}}, {original_.size(), {}});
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

// A journal is only ever rolled back onto the archive its batch was changing:
// not onto another one put in its place, and never past the bytes it saved.
// Readers refuse it as writers do; either way archive and journal stay.
TEST_F(UndoJournalTest, JournalThatDoesNotFitItsArchiveIsRefusedAndBothStay) {
  const ParsedBig parsed = ParseBig(original_);
  Bytes first_format = ToBytes("VTKUNDO1");
  for (int i = 0; i < 12; ++i) first_format.push_back(0);  // length 0, no regions
  const struct {
    const char* name;
    Bytes archive;  // what lies at the archive's name afterwards
    Bytes journal;  // empty: the one StopHalfway leaves
    const char* says;
  } kCases[] = {
      {"another archive of another length",
       MakeBig({{"c.dat", Bytes(5000, 'c')}}),
       {},
       "was written for another archive than the one now at "},
      {"another archive of the same length",
       MakeBig({{"a.dat", Bytes(kLarge, 'z')}, {"q.dat", Bytes(200, 'q')}}),
       {},
       "its directory is neither the one before nor the one after that run's changes"},
      {"an old length of 1 TiB and nothing saved", original_,
       MakeUndoJournal(uint64_t{1} << 40, original_.size(), {}, {}),
       "its old length of 1099511627776 bytes reaches past the length after its changes"},
      {"the first format", original_, SealUndoJournal(first_format),
       "an undo journal of an earlier version, which does not record the archive it belongs to"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    formats_test::SetWritable(Path(), true);
    WriteBytes(Path(), original_);
    std::filesystem::remove(JournalPath());
    StopHalfway({{0, 64}, {parsed.records[1].offset, 200}});
    if (!c.journal.empty()) WriteBytes(JournalPath(), c.journal);
    WriteBytes(Path(), c.archive);
    const Bytes journal = ReadBytes(JournalPath());
    formats_test::SetWritable(Path(), false);
    for (BigAccess access : {BigAccess::kRead, BigAccess::kReadWrite}) {
      BigArchive big(Path(), &log_.sink);
      const std::string error = ErrorOf([&] { big.Open(access); });
      EXPECT_TRUE(platform::IsReadOnly(Path()));
      EXPECT_NE(error.find(c.says), std::string::npos) << error;
      EXPECT_NE(error.find("the journal was kept and its archive left as it is"), std::string::npos)
          << error;
      EXPECT_EQ(ReadBytes(Path()), c.archive);
      EXPECT_EQ(ReadBytes(JournalPath()), journal);
    }
  }
}

// Readers change nothing: the journal stays for the next run that changes the
// archive, and they read the archive as its roll-back will leave it.
TEST_F(UndoJournalTest, ReaderReadsThroughTheJournalAndLeavesBothAsTheyAre) {
  const ParsedBig parsed = ParseBig(original_);
  StopHalfway({{0, 64}, {parsed.records[0].offset, kLarge}, {parsed.records[1].offset, 200}});
  auto file = OpenFile();
  file->Seek(parsed.records[0].offset + 10);
  file->Write("half new", 8);
  file.reset();
  const Bytes stopped = ReadBytes(Path());
  const Bytes journal = ReadBytes(JournalPath());

  BigArchive reader(Path(), &log_.sink);
  reader.Open(BigAccess::kRead);
  EXPECT_TRUE(log_.Contains(Path() + ": an earlier run stopped while it wrote into this archive; "
                                     "it is read as it will be once its unfinished changes are "
                                     "rolled back"));
  ASSERT_EQ(reader.entries().size(), 2u);
  EXPECT_EQ(reader.stream()->Size(), original_.size());
  Bytes first(kLarge);
  reader.SeekEntry(0);
  reader.stream()->ReadExact(first.data(), first.size());
  EXPECT_EQ(first, Bytes(kLarge, 'a'));
  EXPECT_NE(ErrorOf([&] { reader.ApplyChanges({}, {}, {}); }), "(no error)");
  reader.Close();
  EXPECT_EQ(ReadBytes(Path()), stopped);
  EXPECT_EQ(ReadBytes(JournalPath()), journal);

  BigArchive writer(Path(), &log_.sink);
  writer.Open();
  EXPECT_EQ(ReadBytes(Path()), original_);
  EXPECT_FALSE(Exists(JournalPath()));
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
