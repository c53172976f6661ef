// Archives written by other programs: each one opens, lists, extracts whole,
// and survives Rebuild and a batch with an addition and a deletion with every
// other entry's bytes unchanged. Each test works on a copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "formats/big_archive.h"
#include "formats_test_util.h"
#include "support/corpus_dir.h"

namespace vestrak {
namespace {

using formats_test::Bytes;
using formats_test::EntryData;
using formats_test::ParseBig;
using formats_test::ReadBytes;
using formats_test::ToBytes;
using testing::TempWorkingDirectory;

// One corpus archive: its file name inside the corpus's big directory and the number of entries
// its directory must list.
struct CorpusFile {
  const char* name;
  size_t entries;
};

// The counts are checked against what Open reports, so a wrong count stops the first test before
// any name is compared.
const CorpusFile kCorpus[] = {
    {"libbig_test.big", 2},       {"pybig_test_big.big", 1}, {"openbfme_test.big", 5},
    {"opensage_test.big", 2},     {"nfs_CARDATA.VIV", 127},  {"nfs_car.viv", 16},
    {"unvivtool_car_out.viv", 4},
};

// Paths always point into the shared corpus; the tests open only the copies made by Copy, never
// these files.
std::string CorpusPath(const char* name) { return testing::CorpusFile(std::string("big/") + name); }

// Name and bytes of every entry, in directory order, read independently.
std::vector<std::pair<std::string, Bytes>> Contents(const Bytes& image) {
  // Each record's bytes are cut straight from the image by offset and size, so the expected
  // contents never pass through BigArchive.
  std::vector<std::pair<std::string, Bytes>> contents;
  for (const auto& record : ParseBig(image).records)
    contents.emplace_back(record.name, EntryData(image, record));
  return contents;
}

class BigCorpusTest : public ::testing::TestWithParam<CorpusFile> {
 protected:
  void SetUp() override { VESTRAK_REQUIRE_CORPUS(); }
  // Copies the parameter's archive into this test's temporary directory and returns the copy's
  // path; copy_file throws if the target already exists, so a test calls this once.
  std::string Copy() {
    std::string path = dir_ / GetParam().name;
    std::filesystem::copy_file(CorpusPath(GetParam().name), path);
    return path;
  }
  TempWorkingDirectory dir_;
};

TEST_P(BigCorpusTest, OpensListsAndExtractsEveryEntry) {
  const std::string path = Copy();
  const Bytes original = ReadBytes(path);
  BigArchive big(path, nullptr);
  big.Open();
  ASSERT_EQ(big.entries().size(), GetParam().entries);
  const auto contents = Contents(original);
  for (size_t i = 0; i < contents.size(); ++i) {
    EXPECT_EQ(big.entries()[i].name, contents[i].first);
    // An escaped name and its raw form must lead FindEntry to the same index, including names that
    // contain no escapable character.
    EXPECT_EQ(big.FindEntry(EscapeName(contents[i].first)), big.FindEntry(contents[i].first));
  }
  const std::string out = dir_ / "out";
  std::filesystem::create_directory(out);
  big.ExtractAll(out, false);
  // A repeated name leaves the file of its last entry; names that differ only in
  // letter case share one file, as on Windows.
  auto folded = [](std::string name) {
    for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return name;
  };
  // The expected folder, keyed by escaped and case-folded name: a later entry overwrites an
  // earlier one with the same key, so a repeated name expects its last entry's bytes.
  std::map<std::string, Bytes> last;
  for (const auto& [name, data] : contents) last[folded(EscapeName(name))] = data;
  std::map<std::string, Bytes> written;
  for (const auto& item : std::filesystem::directory_iterator(out)) {
    written[folded(item.path().filename().string())] = ReadBytes(item.path().string());
  }
  EXPECT_EQ(written, last);
  // Opening and extracting must leave the archive's bytes exactly as they were.
  EXPECT_EQ(ReadBytes(path), original);
}

TEST_P(BigCorpusTest, RebuildKeepsEveryEntry) {
  const std::string path = Copy();
  const auto before = Contents(ReadBytes(path));
  {
    BigArchive big(path, nullptr);
    big.Open();
    big.Rebuild();
  }
  const Bytes after = ReadBytes(path);
  EXPECT_EQ(Contents(after), before);
  // After Rebuild, the header's size field equals the file length and each entry starts on a
  // multiple of 256.
  EXPECT_EQ(ParseBig(after).size_field, after.size());
  for (const auto& record : ParseBig(after).records)
    EXPECT_EQ(record.offset % 256, 0u) << record.name;
}

TEST_P(BigCorpusTest, BatchWithAnAdditionAndADeletionKeepsTheOthers) {
  const std::string path = Copy();
  auto expected = Contents(ReadBytes(path));
  // The middle entry is deleted: 127 entries give index 63, and a single entry gives index 0,
  // which leaves only the addition.
  const size_t victim = expected.size() / 2;
  {
    BigArchive big(path, nullptr);
    big.Open();
    MemoryStream added(ToBytes("added by the test"));
    // The index is paired with a null stream, which marks it for deletion; the addition is given
    // escaped and must be stored as "test/added.txt".
    big.ApplyChanges({static_cast<int>(victim)}, {nullptr}, {{"test[slash]added.txt", &added}});
  }
  // The expected listing loses the deleted entry and gains the addition at the end of the
  // directory.
  expected.erase(expected.begin() + static_cast<long>(victim));
  expected.emplace_back("test/added.txt", ToBytes("added by the test"));
  EXPECT_EQ(Contents(ReadBytes(path)), expected);
  EXPECT_TRUE(formats_test::TempFilesIn(dir_.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Corpus, BigCorpusTest, ::testing::ValuesIn(kCorpus),
                         [](const ::testing::TestParamInfo<CorpusFile>& info) {
                           // Test names may contain only letters, digits and underscores, so
                           // "nfs_car.viv" becomes "nfs_car_viv".
                           std::string name = info.param.name;
                           for (char& c : name) {
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

TEST(BigCorpusMeasureTest, CompressedEntryOfAnNfsCarArchive) {
  VESTRAK_REQUIRE_CORPUS();
  TempWorkingDirectory dir;
  std::filesystem::copy_file(CorpusPath("nfs_car.viv"), dir / "car.viv");
  BigArchive big(dir / "car.viv", nullptr);
  big.Open();
  int dash = big.FindEntry("dash.qfs");
  ASSERT_GE(dash, 0);
  // The compressed entry reports compression 1 and its unpacked size; the plain entry below
  // reports compression 0 and its own size.
  FatRecord info = ReadEntryInfo(big, dash);
  EXPECT_EQ(info.compression, 1);
  EXPECT_EQ(info.unpacked_size, 1615856u);
  FatRecord plain = ReadEntryInfo(big, big.FindEntry("fedata.fsh"));
  EXPECT_EQ(plain.compression, 0);
  EXPECT_EQ(plain.unpacked_size, 131112u);
}

}  // namespace
}  // namespace vestrak
