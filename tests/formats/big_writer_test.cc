/*
 * Tests BigArchive's writing paths (CreateNew, WriteDirectory, ApplyChanges batches, Rebuild and
 * the temporary file) against byte images built with MakeBig and RawDirectory. BigWriterTest keeps
 * one archive path in a temporary directory and a log that collects report lines. ExpectRefused
 * runs an action that must throw and then checks that the file, the entry offsets and sizes, and
 * the absence of temporary files are all as before. ReferenceApply redoes a batch step by step on
 * a byte vector, and the random test compares the writer's bytes and report lines with it over 300
 * seeded archives.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>

#include "base/error.h"
#include "formats/big_archive.h"
#include "formats_test_util.h"

namespace vestrak {
namespace {

using formats_test::Bytes;
using formats_test::EntryData;
using formats_test::ErrorOf;
using formats_test::FailingStream;
using formats_test::ParseBig;
using formats_test::Place;
using formats_test::RawDirectory;
using formats_test::RawRecord;
using formats_test::ReadBytes;
using formats_test::ReportLog;
using formats_test::TempFilesIn;
using formats_test::ToBytes;
using formats_test::WriteBytes;
using testing::MakeBig;
using testing::TempWorkingDirectory;

// A short alias for AlignUp, the round-up to a multiple of 256 that the reference uses at every
// step.
int64_t Align(int64_t n) { return AlignUp(n); }

// A stream that claims more bytes than the format can hold; never read.
class HugeStream : public MemoryStream {
 public:
  // 3 << 30 is 3221225472, above the largest signed 32-bit value; Read throws a message of its
  // own, so a test expecting a size refusal fails if any byte is ever read.
  uint64_t Size() const override { return uint64_t{3} << 30; }
  size_t Read(void*, size_t) override { throw Error("huge stream read"); }
};

// The batch algorithm as written, step by step, on a byte image: in-place
// writes into the archive, padding the archive itself for additions, then the
// rewrite into a second image and the final directory write. The writer under
// test must give the same bytes and the same reports.
struct Reference {
  // file holds the final image; reports holds the expected log lines in order.
  Bytes file;
  std::vector<std::string> reports;
};

// An entry as the reference tracks it; a size of -1 marks a deletion, which drops it from the
// directory at the end.
struct Slot {
  std::string name;
  int64_t offset, size;
};

// Takes the image, the entries in directory order, changes in any order (nullopt meaning delete)
// and escaped additions; returns the bytes and report lines the writer must produce.
Reference ReferenceApply(const std::string& file_name, Bytes file, std::vector<Slot> entries,
                         std::vector<std::pair<int, std::optional<Bytes>>> changes,
                         const std::vector<std::pair<std::string, Bytes>>& additions) {
  Reference out;
  const Bytes magic(file.begin(), file.begin() + 4);
  const int64_t count0 = static_cast<int64_t>(entries.size());
  // Changes are handled by ascending index; the stable sort keeps the given order for equal
  // indexes.
  std::stable_sort(changes.begin(), changes.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::pair<int, std::optional<Bytes>>> deferred;
  for (auto& [index, data] : changes) {
    int64_t new_size = data ? static_cast<int64_t>(data->size()) : -1;
    // Room is the distance to the next entry's offset, which can be 0 or negative when data is out
    // of order; the last entry gets its new size rounded up, so 700 bytes get room 768.
    int64_t room =
        index < count0 - 1 ? entries[index + 1].offset - entries[index].offset : Align(new_size);
    // The size is set before the decision, so a deferred deletion already shows -1 when the
    // directory length is counted.
    entries[index].size = new_size;
    // Deletions and data larger than the room go to the rewrite; data equal to the room stays in
    // place, so 256 bytes in 256 are written in place while 257 are deferred.
    if (new_size < 0 || new_size > room) {
      deferred.emplace_back(index, data);
      continue;
    }
    out.reports.push_back("In-BIG replacing: " + entries[index].name + " [space: " +
                          std::to_string(room) + ", size: " + std::to_string(new_size) + "]");
    int64_t position = entries[index].offset;
    Place(file, static_cast<size_t>(position), *data);
    position += new_size;
    if (room > new_size) {
      // Leftover room is zeroed only up to 131071 bytes; older bytes beyond that stay as they
      // were.
      int64_t zeros = std::min<int64_t>(room - new_size, 131071);
      Place(file, static_cast<size_t>(position), Bytes(static_cast<size_t>(zeros), 0));
      position += zeros;
    }
    // Writing the last entry in place also cuts the file after its padding: 700 bytes at 512 get
    // 68 zeros, and the file ends at 1280.
    if (index == count0 - 1) file.resize(static_cast<size_t>(position));
  }
  // One "Creating temporary file" line comes before any Replacing, Deleting or Adding line
  // whenever something is added or deferred.
  const bool temp = !additions.empty() || !deferred.empty();
  if (temp) out.reports.push_back("Creating temporary file for " + file_name);
  if (!additions.empty()) {
    // The archive is padded to a multiple of 256; each addition's provisional offset is that end
    // plus the aligned sizes of the additions before it, and it is later shifted like every other
    // entry.
    file.resize(static_cast<size_t>(Align(static_cast<int64_t>(file.size()))), 0);
    int64_t sum = 0;
    for (const auto& [name, data] : additions) {
      entries.push_back({UnescapeName(name), static_cast<int64_t>(file.size()) + sum,
                         static_cast<int64_t>(data.size())});
      sum += Align(static_cast<int64_t>(data.size()));
    }
  }
  Bytes rewritten;
  int64_t shift = 0, read = 0;
  if (temp) {
    // The new directory counts 16 bytes plus 9 and the name length for each entry that is not
    // deleted, additions included.
    int64_t directory = 16;
    for (const Slot& e : entries) {
      if (e.size != -1) directory += 9 + static_cast<int64_t>(e.name.size());
    }
    rewritten.assign(static_cast<size_t>(Align(directory)), 0);
    // The first entry's data moves to the aligned end of the directory: a 16-byte directory and a
    // first entry at 256 give a shift of 0, and a first entry at 50 gives 206. Copying starts at
    // that offset, so bytes between the old directory and the first entry are dropped.
    shift = Align(directory) - entries[0].offset;
    read = entries[0].offset;
  }
  std::vector<std::pair<int, int64_t>> deltas;
  for (auto& [index, data] : deferred) {
    int64_t new_size = data ? static_cast<int64_t>(data->size()) : -1;
    // Empty or deleted data take no room; the report label depends only on whether the new size is
    // above 0, so an empty replacement is logged as Deleting.
    int64_t new_room = new_size > 0 ? Align(new_size) : 0;
    out.reports.push_back((new_size > 0 ? "Replacing: " : "Deleting: ") + entries[index].name);
    if (entries[index].offset != read) {
      // Copies the untouched bytes between the last copy point and this entry, which keeps the
      // data of entries that are not changed.
      rewritten.insert(rewritten.end(), file.begin() + read, file.begin() + entries[index].offset);
    }
    if (data) {
      rewritten.insert(rewritten.end(), data->begin(), data->end());
      if (new_size > 0 && new_room != new_size)
        rewritten.resize(rewritten.size() + new_room - new_size, 0);
    }
    // Skips the old data up to the next entry's offset, or to the end of the file for the last
    // entry.
    read = index < count0 - 1 ? entries[index + 1].offset : static_cast<int64_t>(file.size());
    // Each later entry moves by the new room minus the old span: replacing a 256-byte span with
    // 257 bytes gives 512 - 256 = 256, so the next entry moves from 512 to 768.
    deltas.emplace_back(index, new_room - (read - entries[index].offset));
  }
  // Copies everything after the last copy point, including bytes after the last entry and the zero
  // padding added for additions.
  if (temp && read != static_cast<int64_t>(file.size())) {
    rewritten.insert(rewritten.end(), file.begin() + read, file.end());
  }
  // The shift applies to every entry, additions included; each delta then applies to all entries
  // after its index.
  if (shift != 0) {
    for (Slot& e : entries) e.offset += shift;
  }
  for (const auto& [index, delta] : deltas) {
    for (size_t j = static_cast<size_t>(index) + 1; j < entries.size(); ++j)
      entries[j].offset += delta;
  }
  for (const auto& [name, data] : additions) {
    out.reports.push_back("Adding: " + name);
    // Each addition's data is appended and padded to a multiple of 256, in the order given.
    rewritten.insert(rewritten.end(), data.begin(), data.end());
    rewritten.resize(rewritten.size() +
                         static_cast<size_t>(Align(static_cast<int64_t>(data.size()))) -
                         data.size(),
                     0);
  }
  // The rewritten image replaces the file only when a temporary file was used; otherwise the
  // in-place writes stand.
  if (temp) file = rewritten;
  // WriteDirectory(false)
  std::vector<RawRecord> records;
  for (const Slot& e : entries) {
    if (e.size != -1) {
      records.push_back({e.name, static_cast<uint32_t>(e.offset), static_cast<uint32_t>(e.size)});
    }
  }
  // The size field is the final length; RawDirectory's "BIGF" is then overwritten with the
  // archive's own magic, so BIG4 archives keep theirs.
  Bytes directory = RawDirectory(records, "BIGF", static_cast<uint32_t>(file.size()));
  std::copy(magic.begin(), magic.end(), directory.begin());
  Place(file, 0, directory);
  out.file = std::move(file);
  return out;
}

class BigWriterTest : public ::testing::Test {
 protected:
  std::string Write(const Bytes& image) {
    WriteBytes(Path(), image);
    return Path();
  }
  std::string Path() const { return dir_ / "a.big"; }
  std::unique_ptr<BigArchive> OpenArchive() {
    // The log sink is attached, so tests can compare report lines.
    auto big = std::make_unique<BigArchive>(Path(), &log_.sink);
    big->Open();
    return big;
  }
  // Runs a refused operation and checks that nothing changed on disk or in the model.
  void ExpectRefused(BigArchive& big, const std::function<void()>& action,
                     const std::string& message) {
    Bytes before = ReadBytes(Path());
    std::vector<BigEntry> entries = big.entries();
    // Only a substring of the error text is required.
    EXPECT_NE(ErrorOf(action).find(message), std::string::npos) << message;
    EXPECT_EQ(ReadBytes(Path()), before);
    ASSERT_EQ(big.entries().size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(big.entries()[i].offset, entries[i].offset);
      EXPECT_EQ(big.entries()[i].size, entries[i].size);
    }
    EXPECT_TRUE(TempFilesIn(dir_.path()).empty());
  }

  TempWorkingDirectory dir_;
  ReportLog log_;
};

TEST_F(BigWriterTest, NewEmptyArchiveIs256Bytes) {
  BigArchive big(Path(), nullptr);
  big.CreateNew();
  big.WriteDirectory(true);
  Bytes expected(256, 0);
  // Read little-endian, 0,1,0,0 is 256, the file length; the count 0 and the header size 16 are
  // big-endian, and zeros pad the file to 256 bytes.
  Place(expected, 0, Bytes{'B', 'I', 'G', 'F', 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16});
  EXPECT_EQ(ReadBytes(Path()), expected);
}

// A new archive is whole from the moment its name appears: a run stopped right
// after creating it leaves an archive that opens, never an empty file.
TEST_F(BigWriterTest, CreateNewLeavesAWholeEmptyArchiveAndNoTemporaryFile) {
  {
    BigArchive big(Path(), nullptr);
    big.CreateNew();
    // Right after CreateNew the file is only a header whose size field is 16; the padding to 256
    // comes from WriteDirectory(true).
    EXPECT_EQ(ReadBytes(Path()), RawDirectory({}, "BIGF", 16));
  }
  EXPECT_TRUE(TempFilesIn(dir_.path()).empty());
  BigArchive again(Path(), nullptr);
  again.Open();
  EXPECT_EQ(again.entry_count(), 0);
}

TEST_F(BigWriterTest, CreateNewReplacesAnExistingReadOnlyFile) {
  Write(Bytes(1000, 7));
  // The old file is read-only, yet CreateNew still replaces it.
  formats_test::SetWritable(Path(), false);
  BigArchive big(Path(), nullptr);
  big.CreateNew();
  big.WriteDirectory(true);
  EXPECT_EQ(ReadBytes(Path()).size(), 256u);
}

TEST_F(BigWriterTest, AdditionsToANewArchiveArePackedBehindTheHeader) {
  BigArchive big(Path(), &log_.sink);
  big.CreateNew();
  MemoryStream one(ToBytes("first")), two(Bytes(300, 'x'));
  big.ApplyChanges({}, {}, {{"dir[slash]one", &one}, {"two", &two}});
  // With no old data, the additions go behind the aligned header in the order given.
  EXPECT_EQ(ReadBytes(Path()), MakeBig({{"dir/one", ToBytes("first")}, {"two", Bytes(300, 'x')}}));
  // FindEntry takes the escaped form of a name.
  EXPECT_EQ(big.FindEntry("dir[slash]one"), 0);
  EXPECT_TRUE(log_.Contains("Adding: dir[slash]one"));
  EXPECT_EQ(big.entry_count(), 2);
  EXPECT_EQ(big.archive_size(), ReadBytes(Path()).size());
}

TEST_F(BigWriterTest, LastEntryGrowsInPlace) {
  Write(MakeBig({{"a", Bytes(10, 'a')}, {"b", Bytes(10, 'b')}}));
  auto big = OpenArchive();
  MemoryStream data(Bytes(700, 'n'));
  big->ApplyChanges({1}, {&data}, {});
  // The room reported for the last entry is AlignUp(700), which is 768.
  EXPECT_EQ(log_.Texts(), std::vector<std::string>{"In-BIG replacing: b [space: 768, size: 700]"});
  EXPECT_EQ(ReadBytes(Path()), MakeBig({{"a", Bytes(10, 'a')}, {"b", Bytes(700, 'n')}}));
}

TEST_F(BigWriterTest, ExactRoomStaysInPlaceOneByteMoreRewrites) {
  Bytes image = MakeBig({{"a", Bytes(10, 'a')}, {"b", Bytes(20, 'b')}, {"c", Bytes(5, 'c')}});
  Write(image);
  {
    auto big = OpenArchive();
    MemoryStream exact(Bytes(256, 'E'));
    // a's room runs from 256 to b at 512, which is exactly 256 bytes, so it stays in place.
    big->ApplyChanges({0}, {&exact}, {});
    EXPECT_EQ(log_.Texts(),
              std::vector<std::string>{"In-BIG replacing: a [space: 256, size: 256]"});
  }
  EXPECT_EQ(ReadBytes(Path()),
            MakeBig({{"a", Bytes(256, 'E')}, {"b", Bytes(20, 'b')}, {"c", Bytes(5, 'c')}}));
  log_.lines.clear();
  auto big = OpenArchive();
  MemoryStream more(Bytes(257, 'M'));
  big->ApplyChanges({0}, {&more}, {});
  EXPECT_EQ(log_.Texts(),
            (std::vector<std::string>{"Creating temporary file for " + Path(), "Replacing: a"}));
  EXPECT_EQ(ReadBytes(Path()),
            MakeBig({{"a", Bytes(257, 'M')}, {"b", Bytes(20, 'b')}, {"c", Bytes(5, 'c')}}));
  EXPECT_EQ(big->entries()[1].offset, 256 + 512);  // moved by AlignUp(257) - 256
  EXPECT_TRUE(TempFilesIn(dir_.path()).empty());
}

TEST_F(BigWriterTest, SmallDataInAHugeRoomPadsAtMost131071Zeros) {
  // "big" has 1,000,000 bytes of room before "next", and the new data is only 10 bytes.
  Bytes image = RawDirectory({{"big", 256, 1000000}, {"next", 256 + 1000000, 4}});
  Place(image, 256, Bytes(1000000, 0xEE));
  Place(image, 256 + 1000000, ToBytes("next"));
  Write(image);
  auto big = OpenArchive();
  MemoryStream data(ToBytes("ten bytes!"));
  big->ApplyChanges({0}, {&data}, {});
  Bytes after = ReadBytes(Path());
  // The length is unchanged because only the last entry's in-place write cuts the file.
  ASSERT_EQ(after.size(), image.size());
  EXPECT_TRUE(std::equal(after.begin() + 256, after.begin() + 266, ToBytes("ten bytes!").begin()));
  EXPECT_TRUE(std::all_of(after.begin() + 266, after.begin() + 266 + 131071,
                          [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::all_of(after.begin() + 266 + 131071, after.begin() + 256 + 1000000,
                          [](uint8_t b) { return b == 0xEE; }));
  EXPECT_EQ(ParseBig(after).records[0].size, 10u);
}

TEST_F(BigWriterTest, DeletingEveryEntryLeavesAn256ByteArchive) {
  Write(MakeBig({{"a", Bytes(10, 'a')}, {"b", Bytes(600, 'b')}}, "BIG4"));
  auto big = OpenArchive();
  // The indexes come in descending order, yet the reports list them in ascending order, and the
  // BIG4 magic survives in the empty result.
  big->ApplyChanges({1, 0}, {nullptr, nullptr}, {});
  Bytes expected(256, 0);
  Place(expected, 0, Bytes{'B', 'I', 'G', '4', 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16});
  EXPECT_EQ(ReadBytes(Path()), expected);
  EXPECT_EQ(log_.Texts(), (std::vector<std::string>{"Creating temporary file for " + Path(),
                                                    "Deleting: a", "Deleting: b"}));
}

TEST_F(BigWriterTest, EmptyBatchOnlyRewritesTheDirectory) {
  // a's offset 0 points into the header; the opened model holds 300 for it, and an empty batch
  // writes only the directory.
  Bytes image = RawDirectory({{"a", 0, 4}, {"b", 300, 4}});
  Place(image, 300, ToBytes("bbbb"));
  Write(image);
  auto big = OpenArchive();
  log_.lines.clear();
  big->ApplyChanges({}, {}, {});
  EXPECT_TRUE(log_.lines.empty());
  Bytes after = ReadBytes(Path());
  EXPECT_EQ(ParseBig(after).records[0].offset, 300u);  // the repaired offset reached the file
  EXPECT_EQ(ParseBig(after).size_field, after.size());
  // The two-record directory takes 36 bytes, so everything from byte 64 on must be unchanged.
  EXPECT_TRUE(std::equal(after.begin() + 64, after.end(), image.begin() + 64));
}

TEST_F(BigWriterTest, RebuildPacksEntriesAndKeepsTheMagic) {
  // Data far from the header, a wrong size field of 77 and 0x5A bytes after the end; Rebuild packs
  // the entries at 256 and 512 and drops the rest.
  Bytes image = RawDirectory({{"x/a", 5000, 3}, {"b", 9000, 300}}, "BIG4", 77);
  Place(image, 5000, ToBytes("aaa"));
  Place(image, 9000, Bytes(300, 'b'));
  image.resize(9500, 0x5A);
  Write(image);
  auto big = OpenArchive();
  big->Rebuild();
  EXPECT_EQ(ReadBytes(Path()), MakeBig({{"x/a", ToBytes("aaa")}, {"b", Bytes(300, 'b')}}, "BIG4"));
  EXPECT_EQ(big->entries()[0].offset, 256);
  EXPECT_EQ(big->entries()[1].offset, 512);
  EXPECT_EQ(std::string(big->magic(), 4), "BIG4");
}

// Two runs in one working directory once shared a "~tmp" there; the rewrite's
// file now lies beside its own archive, under a name no other run picks, and
// leaves every other file alone.
TEST_F(BigWriterTest, TemporaryFileLiesBesideTheArchiveUnderItsOwnName) {
  std::filesystem::create_directory(dir_ / "fs");
  const std::string archive = dir_ / "fs/a.big";
  WriteBytes(archive, MakeBig({{"a", Bytes(10, 'a')}, {"b", Bytes(10, 'b')}}));
  WriteBytes(dir_ / "~tmp", ToBytes("someone's"));
  WriteBytes(dir_ / "fs/~tmp", ToBytes("someone's"));
  BigArchive big(archive, nullptr);
  big.Open();
  // The temporary file lies beside the archive, and its name starts with "~vestrak-".
  big.BeginTempFile();
  const std::string first = big.temp_file()->path();
  EXPECT_EQ(std::filesystem::path(first).parent_path(), std::filesystem::path(dir_ / "fs"));
  EXPECT_EQ(std::filesystem::path(first).filename().string().rfind("~vestrak-", 0), 0u) << first;
  big.BeginTempFile();  // a second one replaces the first, which goes
  EXPECT_NE(big.temp_file()->path(), first);
  EXPECT_FALSE(std::filesystem::exists(first));

  MemoryStream data(Bytes(400, 'n'));
  // 400 bytes exceed a's room of 256, so this goes through the temporary file, which is gone
  // afterwards; only the foreign "~tmp" files remain, with their bytes intact.
  big.ApplyChanges({0}, {&data}, {});
  EXPECT_EQ(ReadBytes(archive), MakeBig({{"a", Bytes(400, 'n')}, {"b", Bytes(10, 'b')}}));
  EXPECT_FALSE(big.temp_file());
  EXPECT_EQ(TempFilesIn(dir_.path()), std::vector<std::string>{"~tmp"});
  EXPECT_EQ(TempFilesIn(dir_ / "fs"), std::vector<std::string>{"~tmp"});
  EXPECT_EQ(ReadBytes(dir_ / "~tmp"), ToBytes("someone's"));
}

TEST_F(BigWriterTest, FailedRewriteLeavesArchiveModelAndDirectoryAsTheyWere) {
  Write(MakeBig({{"a", Bytes(10, 'a')}, {"b", Bytes(10, 'b')}, {"c", Bytes(10, 'c')}}));
  auto big = OpenArchive();
  // Entry 0 fits in place, entry 1 needs the rewrite and its data fails midway.
  MemoryStream fits(ToBytes("fits"));
  FailingStream fails(Bytes(5000, 'f'), 1000);
  // ExpectRefused requires the file to be unchanged, so entry 0's in-place write must not remain
  // after entry 1's data fails.
  ExpectRefused(
      *big,
      [&] {
        big->ApplyChanges({1, 0}, {&fails, &fits}, {});
      },
      "simulated read failure");
  FailingStream addition(Bytes(50, 'f'), 10);
  ExpectRefused(
      *big,
      [&] {
        big->ApplyChanges({}, {}, {{"new", &addition}});
      },
      "simulated read failure");
  // The archive still works afterwards.
  MemoryStream more(Bytes(300, 'm'));
  // After two refusals, b's 300 bytes exceed its room of 256, and the rewrite succeeds.
  big->ApplyChanges({1}, {&more}, {});
  EXPECT_EQ(ReadBytes(Path()),
            MakeBig({{"a", Bytes(10, 'a')}, {"b", Bytes(300, 'm')}, {"c", Bytes(10, 'c')}}));
}

TEST_F(BigWriterTest, FailedReplacementKeepsTheOldArchive) {
  Write(MakeBig({{"a", Bytes(10, 'a')}, {"b", Bytes(10, 'b')}}));
  auto big = OpenArchive();
  // The replacement refuses a read-only target; the rewrite is complete by then.
  formats_test::SetWritable(Path(), false);
  MemoryStream more(Bytes(300, 'm'));
  ExpectRefused(
      *big, [&] { big->ApplyChanges({0}, {&more}, {}); }, "read-only");
  formats_test::SetWritable(Path(), true);
  // The archive is reopened after the file is made writable again.
  big.reset();
  big = OpenArchive();
  big->ApplyChanges({0}, {&more}, {});
  EXPECT_EQ(ReadBytes(Path()), MakeBig({{"a", Bytes(300, 'm')}, {"b", Bytes(10, 'b')}}));
}

TEST_F(BigWriterTest, InvalidBatchesAreRefusedBeforeWriting) {
  Write(MakeBig({{"a", Bytes(10, 'a')}, {"b", Bytes(10, 'b')}}));
  auto big = OpenArchive();
  MemoryStream data(ToBytes("x"));
  HugeStream huge;
  ExpectRefused(
      *big,
      [&] {
        // Changing the same index twice is refused, even when the second change is a deletion.
        big->ApplyChanges({0, 0}, {&data, nullptr}, {});
      },
      "changed twice");
  ExpectRefused(
      *big, [&] { big->ApplyChanges({2}, {&data}, {}); }, "no entry 2");
  ExpectRefused(
      *big, [&] { big->ApplyChanges({0}, {}, {}); }, "1 entry indexes but 0 streams");
  ExpectRefused(
      *big,
      [&] {
        // An addition must have a stream; null is allowed only for deletions.
        big->ApplyChanges({}, {}, {{"n", nullptr}});
      },
      "has no data");
  ExpectRefused(
      *big,
      [&] {
        // A size too large for 32-bit offsets is refused for an addition, the last entry and an
        // inner entry, before Read is ever called.
        big->ApplyChanges({}, {}, {{"n", &huge}});
      },
      "32-bit offsets");
  ExpectRefused(
      *big, [&] { big->ApplyChanges({1}, {&huge}, {}); }, "32-bit offsets");
  ExpectRefused(
      *big, [&] { big->ApplyChanges({0}, {&huge}, {}); }, "32-bit offsets");
}

TEST_F(BigWriterTest, EntriesOutsideTheFileBlockRewritesButNotReading) {
  // The image ends at 104, where "ok" ends, so "broken" spans 104 to 504, outside the file.
  Bytes image = RawDirectory({{"ok", 100, 4}, {"broken", 104, 400}});
  Place(image, 100, ToBytes("okok"));
  Write(image);
  auto big = OpenArchive();
  MemoryStream data(ToBytes("x"));
  ExpectRefused(
      *big, [&] { big->ApplyChanges({0}, {&data}, {}); },
      "entry 1 \"broken\" lies outside the file");
  ExpectRefused(
      *big, [&] { big->ApplyChanges({}, {}, {}); }, "\"broken\" lies outside");
  ExpectRefused(
      *big, [&] { big->Rebuild(); }, "\"broken\" lies outside");
  // Reading still works: the intact entry extracts under its name.
  big->ExtractEntry(0, dir_.path(), false, "");
  EXPECT_EQ(ReadBytes(dir_ / "ok"), ToBytes("okok"));
}

// Entries whose data is not in directory order, or shared between entries:
// every change keeps every other entry's bytes.
TEST_F(BigWriterTest, DataOutOfDirectoryOrderIsRewrittenEntryByEntry) {
  // "late" comes first in the directory but lies last in the file, and shared1 and shared2 point
  // at the same 7 bytes.
  Bytes image = RawDirectory({{"late", 1000, 5},
                              {"early", 200, 6},
                              {"shared1", 600, 7},
                              {"shared2", 600, 7},
                              {"mid", 800, 3}});
  Place(image, 1000, ToBytes("LATE!"));
  Place(image, 200, ToBytes("EARLY!"));
  Place(image, 600, ToBytes("SHARED!"));
  Place(image, 800, ToBytes("MID"));
  // The batches are: no change; replace "early"; replace one shared entry and add "new"; delete
  // "late", grow "mid" to 900 bytes and add.
  const struct {
    std::vector<int> indexes;
    std::vector<std::optional<Bytes>> data;
    bool add;
  } batches[] = {
      {{}, {}, false},
      {{1}, {ToBytes("e")}, false},
      {{2}, {ToBytes("s")}, true},
      {{0, 4}, {std::nullopt, Bytes(900, 'm')}, true},
  };
  for (const auto& batch : batches) {
    Write(image);
    auto big = OpenArchive();
    std::vector<std::unique_ptr<MemoryStream>> owned;
    std::vector<Stream*> streams;
    std::map<std::string, Bytes> expected = {{"late", ToBytes("LATE!")},
                                             {"early", ToBytes("EARLY!")},
                                             {"shared1", ToBytes("SHARED!")},
                                             {"shared2", ToBytes("SHARED!")},
                                             {"mid", ToBytes("MID")}};
    for (size_t i = 0; i < batch.indexes.size(); ++i) {
      const std::string& name = big->entries()[static_cast<size_t>(batch.indexes[i])].name;
      if (batch.data[i]) {
        owned.push_back(std::make_unique<MemoryStream>(*batch.data[i]));
        streams.push_back(owned.back().get());
        expected[name] = *batch.data[i];
      } else {
        streams.push_back(nullptr);
        expected.erase(name);
      }
    }
    MemoryStream addition(ToBytes("added"));
    std::vector<std::pair<std::string, Stream*>> additions;
    if (batch.add) {
      additions.emplace_back("new", &addition);
      expected["new"] = ToBytes("added");
    }
    big->ApplyChanges(batch.indexes, streams, additions);
    Bytes after = ReadBytes(Path());
    formats_test::ParsedBig parsed = ParseBig(after);
    ASSERT_EQ(parsed.records.size(), expected.size());
    for (const RawRecord& record : parsed.records) {
      EXPECT_EQ(EntryData(after, record), expected[record.name]) << record.name;
      // The offsets are required to be multiples of 256 only when the batch changes an entry.
      if (!batch.indexes.empty()) {
        EXPECT_EQ(record.offset % 256, 0u) << record.name;
      }
    }
  }
}

// The batch algorithm's exact bytes on random archives laid out as other
// programs do (entries aligned to 1 or 4, gaps, bytes after the directory).
TEST_F(BigWriterTest, BatchesMatchTheStepByStepAlgorithmOnRandomArchives) {
  // A fixed seed gives the same 300 archives on every run.
  std::mt19937 random(20240611);
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto bytes = [&](int n, uint8_t tag) {
    Bytes b(static_cast<size_t>(n));
    for (auto& x : b) x = static_cast<uint8_t>(tag ^ below(256));
    return b;
  };
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int count = below(7);
    std::vector<Slot> slots;
    std::vector<Bytes> contents;
    for (int i = 0; i < count; ++i) {
      // After the first entry, one in four reuses entry 0's name, so repeated names are covered;
      // half the other names get "/x".
      std::string name =
          below(4) == 0 && i > 0 ? slots[0].name : "e" + std::to_string(i) + (below(2) ? "/x" : "");
      // One size in five is 0; the rest fall between 0 and 699.
      slots.push_back({name, 0, below(5) == 0 ? 0 : below(700)});
    }
    int64_t directory = 16;
    for (const Slot& s : slots) directory += 9 + static_cast<int64_t>(s.name.size());
    const int gaps[] = {0, 1, 3, 256};
    // Data starts right after the directory or 4 bytes later; each entry then follows a gap of 0,
    // 1 or 3 bytes, or moves to the next multiple of 256, so 300 becomes 512 and 512 stays.
    int64_t position = directory + (below(2) ? 4 : 0);
    for (Slot& s : slots) {
      int gap = gaps[below(4)];
      position += gap == 256 ? (256 - position % 256) % 256 : gap;
      s.offset = position;
      position += s.size;
    }
    // One file in three gets up to 299 bytes after its last entry.
    const int64_t length = position + (below(3) == 0 ? below(300) : 0);
    std::vector<RawRecord> records;
    for (const Slot& s : slots)
      records.push_back({s.name, static_cast<uint32_t>(s.offset), static_cast<uint32_t>(s.size)});
    // The size field 12345 does not match the length, so the written size must come from the
    // writer.
    Bytes image = RawDirectory(records, below(2) ? "BIGF" : "BIG4", 12345);
    // Four bytes right after the directory; an entry that starts there overwrites them when its
    // data is placed.
    Place(image, image.size(), Bytes{'L', '2', '5', '3'});
    // resize fills only the new tail with 0x33, which covers gaps and any bytes past the last
    // entry.
    image.resize(static_cast<size_t>(length), 0x33);
    for (size_t i = 0; i < slots.size(); ++i) {
      Place(image, static_cast<size_t>(slots[i].offset),
            bytes(static_cast<int>(slots[i].size), static_cast<uint8_t>(i)));
    }

    std::vector<std::pair<int, std::optional<Bytes>>> changes;
    for (int i = 0; i < count; ++i) {
      if (below(2)) continue;
      // Uses the same room as the reference, except that the last entry is bounded by 300 when
      // sizes are chosen.
      int64_t room = i < count - 1 ? slots[static_cast<size_t>(i) + 1].offset -
                                         slots[static_cast<size_t>(i)].offset
                                   : 300;
      const int sizes[] = {
          -1, 0, static_cast<int>(room), static_cast<int>(room) + 1, below(1200), 1 + below(20)};
      int size = sizes[below(6)];
      changes.emplace_back(i, size < 0 ? std::nullopt : std::optional<Bytes>(bytes(size, 0xA0)));
    }
    // The shuffle means the writer must order the changes itself.
    std::shuffle(changes.begin(), changes.end(), random);
    std::vector<std::pair<std::string, Bytes>> additions;
    // Adds zero to two escaped additions named "add[slash]N".
    for (int a = below(3); a > 0; --a)
      additions.emplace_back("add[slash]" + std::to_string(a), bytes(below(600), 0x50));

    Reference expected = ReferenceApply(Path(), image, slots, changes, additions);

    Write(image);
    log_.lines.clear();
    auto big = OpenArchive();
    std::vector<std::unique_ptr<MemoryStream>> owned;
    std::vector<int> indexes;
    std::vector<Stream*> streams;
    for (auto& [index, data] : changes) {
      indexes.push_back(index);
      // owned also keeps the nulls for deletions, so each stream pointer lines up with its index.
      owned.push_back(data ? std::make_unique<MemoryStream>(*data) : nullptr);
      streams.push_back(owned.back().get());
    }
    std::vector<std::pair<std::string, Stream*>> adds;
    for (auto& [name, data] : additions) {
      owned.push_back(std::make_unique<MemoryStream>(data));
      adds.emplace_back(name, owned.back().get());
    }
    big->ApplyChanges(indexes, streams, adds);
    Bytes after = ReadBytes(Path());
    ASSERT_EQ(after.size(), expected.file.size());
    if (after != expected.file) {
      size_t first = static_cast<size_t>(
          std::mismatch(after.begin(), after.end(), expected.file.begin()).first - after.begin());
      // Reports only the first differing offset instead of printing both images.
      FAIL() << "bytes differ from offset " << first;
    }
    EXPECT_EQ(log_.Texts(), expected.reports);
    formats_test::ParsedBig parsed = ParseBig(after);
    // The model after the batch must match the written directory in count, order, names and
    // offsets.
    ASSERT_EQ(parsed.records.size(), big->entries().size());
    for (size_t i = 0; i < parsed.records.size(); ++i) {
      EXPECT_EQ(big->entries()[i].offset, static_cast<int32_t>(parsed.records[i].offset));
      EXPECT_EQ(big->entries()[i].name, parsed.records[i].name);
    }
    EXPECT_EQ(big->entry_count(), static_cast<int32_t>(parsed.records.size()));
  }
}

}  // namespace
}  // namespace vestrak
