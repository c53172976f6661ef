/*
 * Checks how BigArchive opens a BIG directory and corrects it, and how it looks up, measures and
 * extracts entries. It also checks that it refuses damaged input and targets it must not write,
 * and how it handles an archive stored whole as RefPack data. Each test builds an image with
 * RawDirectory or MakeBig, writes it with the fixture's Write into a temporary working directory,
 * calls Open and then queries or extracts. Open must come before any lookup or extraction;
 * BigArchive reads entries() on every call, so edits the owner makes to it are seen at once.
 */
#include "formats/big_archive.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "codecs/refpack.h"
#include "formats_test_util.h"

namespace vestrak {
namespace {

using formats_test::Bytes;
using formats_test::ErrorOf;
using formats_test::Exists;
using formats_test::Place;
using formats_test::RawDirectory;
using formats_test::ReadBytes;
using formats_test::ReportLog;
using formats_test::ToBytes;
using formats_test::WriteBytes;
using testing::MakeBig;
using testing::TempWorkingDirectory;

class BigArchiveTest : public ::testing::Test {
 protected:
  // Writes the image under the fixture's temporary directory and returns its path. The default
  // name "a.big" means that calls without a name replace the same file.
  std::string Write(const Bytes& image, const std::string& name = "a.big") {
    std::string path = dir_ / name;
    WriteBytes(path, image);
    return path;
  }

  TempWorkingDirectory dir_;
};

TEST_F(BigArchiveTest, OpensBothMagicsWithMixedByteOrder) {
  for (const char* magic : {"BIGF", "BIG4"}) {
    // The size field (little-endian) disagrees with the length: never checked.
    Bytes image = RawDirectory({{"a/x.txt", 64, 3}, {"b", 67, 0}}, magic, 0x01020304);
    Place(image, 64, ToBytes("xyz"));
    std::string path = Write(image);
    BigArchive big(path, nullptr);
    big.Open();
    EXPECT_EQ(std::string(big.magic(), 4), magic);
    EXPECT_EQ(big.archive_size(), 0x01020304u);
    EXPECT_EQ(big.entry_count(), 2);
    EXPECT_EQ(big.header_size(), 16 + 16 + 10);
    ASSERT_EQ(big.entries().size(), 2u);
    EXPECT_EQ(big.entries()[0].name, "a/x.txt");
    EXPECT_EQ(big.entries()[0].offset, 64);
    EXPECT_EQ(big.entries()[0].size, 3);
    // Open leaves the stream just past the last record, at offset 42, rather than at the start of
    // the file.
    EXPECT_EQ(big.stream()->Position(), 16u + 16 + 10);  // left at the directory's end
    EXPECT_EQ(big.DirectorySize(), 42);
  }
}

TEST_F(BigArchiveTest, EmptyDirectoryAndEmptyFileName) {
  BigArchive empty(Write(RawDirectory({})), nullptr);
  empty.Open();
  EXPECT_TRUE(empty.entries().empty());
  // An empty file name opens nothing, and stream() stays null without raising an error.
  BigArchive nothing("", nullptr);
  nothing.Open();
  EXPECT_EQ(nothing.stream(), nullptr);
}

TEST_F(BigArchiveTest, RefusesWhatIsNotAnArchive) {
  // "BIGG" fails the magic check, "BI" is too short to hold a magic, and "BIGF" with only 8 bytes
  // is cut before the 16-byte header ends; each gives its own message.
  std::string wrong = Write(ToBytes("BIGG and more bytes here"), "wrong.big");
  EXPECT_EQ(ErrorOf([&] { BigArchive(wrong, nullptr).Open(); }),
            wrong + " is not a regular .big file");
  std::string tiny = Write(ToBytes("BI"), "tiny.big");
  EXPECT_EQ(ErrorOf([&] { BigArchive(tiny, nullptr).Open(); }),
            tiny + " is not a regular .big file");
  std::string cut = Write(ToBytes("BIGF\0\0\0\0"), "cut.big");
  EXPECT_NE(ErrorOf([&] { BigArchive(cut, nullptr).Open(); }).find(cut + ": header cut short"),
            std::string::npos);
  std::string missing = dir_ / "missing.big";
  EXPECT_NE(ErrorOf([&] { BigArchive(missing, nullptr).Open(); }).find(missing), std::string::npos);
}

TEST_F(BigArchiveTest, DamagedDirectoryIsRefusedAndTheFileKept) {
  const struct {
    const char* what;
    // The count is the big-endian field at bytes 8 to 11. It is read as a signed value, so
    // 0xFFFFFFFF reports -1 and 0x80000000 reports -2147483648.
    std::vector<uint8_t> count;  // the big-endian field
    const char* error;
  } cases[] = {
      {"count the file cannot hold", {0, 0, 0, 200}, ": entry count 200 is impossible: "},
      {"top bit set", {0xFF, 0xFF, 0xFF, 0xFF}, ": entry count -1 is impossible "},
      {"top bit alone", {0x80, 0, 0, 0}, ": entry count -2147483648 is impossible "},
      {"records end before the count", {0, 0, 0, 3}, ": directory runs past the end"},
  };
  for (const auto& c : cases) {
    Bytes image = RawDirectory({{"a long name, one", 40, 1}, {"a long name, two", 41, 1}});
    std::copy(c.count.begin(), c.count.end(), image.begin() + 8);
    std::string path = Write(image);
    EXPECT_NE(ErrorOf([&] { BigArchive(path, nullptr).Open(); }).find(path + c.error),
              std::string::npos)
        << c.what;
    // A refused open must leave the file on disk byte for byte as it was.
    EXPECT_EQ(ReadBytes(path), image) << c.what;
  }
}

TEST_F(BigArchiveTest, ZeroOffsetsTakeTheNextOffsetOrTheFileLength) {
  // Entries with offset 0 take the next nonzero offset after them, so "a" and "b" get c's 4096.
  // "d", with nothing after it, gets the file's length, 4096+4=4100. The log lists the corrections
  // from the last entry to the first: d, then b, then a.
  Bytes image = RawDirectory({{"a", 0, 0}, {"b", 0, 0}, {"c", 4096, 4}, {"d", 0, 0}});
  Place(image, 4096, ToBytes("data"));
  std::string path = Write(image);
  ReportLog log;
  BigArchive big(path, &log.sink);
  big.Open();
  EXPECT_EQ(big.entries()[0].offset, 4096);
  EXPECT_EQ(big.entries()[1].offset, 4096);
  EXPECT_EQ(big.entries()[3].offset, 4100);
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{"File offset corrected for d in " + path,
                                                   "File offset corrected for b in " + path,
                                                   "File offset corrected for a in " + path}));
  EXPECT_EQ(log.lines[0].kind, MessageKind::kNote);
  // The corrections change only the directory in memory and are never written back to the file.
  EXPECT_EQ(ReadBytes(path), image);  // only the model changes
}

TEST_F(BigArchiveTest, FindEntryMatchesUnescapedNamesExactlyAndFirst) {
  Bytes image = RawDirectory({{"data/a.txt", 99, 0}, {"dup", 99, 0}, {"dup", 99, 0}, {"B", 99, 0}});
  // Cutting the image to 99 bytes puts the size-0 entries, all at offset 99, exactly at the file's
  // end.
  image.resize(99);
  BigArchive big(Write(image), nullptr);
  big.Open();
  // "[slash]" in a query is unescaped to "/". Matching is case-sensitive, and of the two "dup"
  // entries the first, index 1, is returned.
  EXPECT_EQ(big.FindEntry("data[slash]a.txt"), 0);
  EXPECT_EQ(big.FindEntry("data/a.txt"), 0);
  EXPECT_EQ(big.FindEntry("dup"), 1);
  EXPECT_EQ(big.FindEntry("b"), -1);
  EXPECT_EQ(big.FindEntry("DATA[slash]A.TXT"), -1);
  // Entries edited by their owner: a renamed hit and a shrunk list are noticed.
  big.entries()[1].name = "other";
  EXPECT_EQ(big.FindEntry("dup"), 2);
  big.entries().pop_back();
  EXPECT_EQ(big.FindEntry("B"), -1);
}

TEST_F(BigArchiveTest, ExtractEntryWritesEscapedOrGivenNames) {
  Bytes image = RawDirectory({{"gui/x.txt", 100, 5}, {"empty", 105, 0}});
  Place(image, 100, ToBytes("hello"));
  BigArchive big(Write(image), nullptr);
  big.Open();
  std::string out = dir_ / "out";
  std::filesystem::create_directory(out);
  // With an empty output name, the entry's own name is written with "/" escaped as "[slash]".
  big.ExtractEntry(0, out, false, "");
  EXPECT_EQ(ReadBytes(out + "/gui[slash]x.txt"), ToBytes("hello"));
  // An existing read-only output is overwritten; a directory ending in a
  // separator gets no second one.
  formats_test::SetWritable(out + "/gui[slash]x.txt", false);
  big.ExtractEntry(0, out + "/", false, "gui[slash]x.txt");
  EXPECT_EQ(ReadBytes(out + "/gui[slash]x.txt"), ToBytes("hello"));
  big.ExtractEntry(1, out, false, "named.bin");
  EXPECT_TRUE(ReadBytes(out + "/named.bin").empty());
}

TEST_F(BigArchiveTest, ExtractEntryDecompressesWhenAsked) {
  Bytes plain(3000, 'q');
  std::vector<uint8_t> packed = RefPackCompress(plain.data(), plain.size());
  Bytes image = RawDirectory({{"p.bin", 256, static_cast<uint32_t>(packed.size())}});
  Place(image, 256, packed);
  BigArchive big(Write(image), nullptr);
  big.Open();
  // With decompression asked for, the RefPack data is expanded to its 3000 bytes; otherwise the
  // stored bytes are written as they are.
  big.ExtractEntry(0, dir_.path(), true, "");
  EXPECT_EQ(ReadBytes(dir_ / "p.bin"), plain);
  big.ExtractEntry(0, dir_.path(), false, "");
  EXPECT_EQ(ReadBytes(dir_ / "p.bin"), packed);
}

TEST_F(BigArchiveTest, ExtractionNeverLeavesTheTargetDirectory) {
  // Entry names ".." and "" cannot be written under their own names. Output names ".", "..", or
  // any with a separator of either kind are refused as well.
  Bytes image = RawDirectory({{"..", 64, 1}, {"ok", 64, 1}, {"", 64, 1}});
  Place(image, 64, ToBytes("z"));
  BigArchive big(Write(image), nullptr);
  big.Open();
  std::string out = dir_ / "out";
  std::filesystem::create_directory(out);
  for (const char* name : {".", "..", "a/b", "a\\b"}) {
    EXPECT_NE(ErrorOf([&] { big.ExtractEntry(1, out, false, name); }).find("cannot extract"),
              std::string::npos)
        << name;
  }
  EXPECT_NE(ErrorOf([&] { big.ExtractEntry(0, out, false, ""); }).find("cannot extract"),
            std::string::npos);
  // ExtractAll writes what it can, then raises the first refusal.
  EXPECT_NE(ErrorOf([&] { big.ExtractAll(out, false); }).find("entry 0"), std::string::npos);
  EXPECT_EQ(ReadBytes(out + "/ok"), ToBytes("z"));
  // Only "ok" lands in the output folder: neither refused entry leaves a file there.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), {}), 1);
}

TEST_F(BigArchiveTest, ExtractionNeverWritesTheArchiveItReadsNorAProtectedFile) {
  const Bytes image = MakeBig({{"a.big", ToBytes("entry a.big")},
                               {"fifa.fat", ToBytes("entry")},
                               {"ok.dat", ToBytes("ok")}});
  const std::string path = Write(image);
  WriteBytes(dir_ / "fifa.fat", ToBytes("index"));
  // "alias" is a second path to the same folder, used to check that a target is recognised through
  // another name.
  std::filesystem::create_directory_symlink(dir_.path(), dir_ / "alias");
  platform::OutputGuard guard;
  guard.Protect(dir_ / "fifa.fat", "fifa.fat of the file system");
  BigArchive big(path, nullptr);
  big.Open();
  // Into the archive's own folder: the other entries are written all the same.
  EXPECT_EQ(ErrorOf([&] { big.ExtractAll(dir_.path(), false, &guard); }),
            path + ": is the archive being read; nothing was written");
  EXPECT_EQ(ReadBytes(dir_ / "ok.dat"), ToBytes("ok"));
  // Other names of the same files: a linked folder, other letter case.
  const std::string alias = dir_ / "alias";
  // The upper-case name through the linked folder still resolves to the archive itself and is
  // refused.
  EXPECT_EQ(ErrorOf([&] { big.ExtractEntry(0, alias, false, "A.BIG", &guard); }),
            alias + "/A.BIG: is the archive being read; nothing was written");
  EXPECT_EQ(ErrorOf([&] { big.ExtractEntry(1, alias, false, "", &guard); }),
            alias + "/fifa.fat: is fifa.fat of the file system; nothing was written");
  EXPECT_EQ(ReadBytes(path), image);
  EXPECT_EQ(ReadBytes(dir_ / "fifa.fat"), ToBytes("index"));
}

TEST_F(BigArchiveTest, ExtractionNeverWritesThroughALink) {
  TempWorkingDirectory outside;
  WriteBytes(outside / "theirs", ToBytes("theirs"));
  formats_test::SetWritable(outside / "theirs", false);
  // The permissions are kept so that the test can check afterwards that nothing changed them
  // through the link.
  const auto mode = std::filesystem::status(outside / "theirs").permissions();
  const std::string out = dir_ / "out";
  std::filesystem::create_directory(out);
  std::filesystem::create_symlink(outside / "theirs", out + "/theirs");
  std::filesystem::create_symlink(outside / "nowhere", out + "/dangling");
  BigArchive big(
      Write(MakeBig(
          {{"theirs", ToBytes("evil")}, {"dangling", ToBytes("evil")}, {"ok", ToBytes("ok")}})),
      nullptr);
  big.Open();
  // ExtractAll raises on entry 0, whose target is a symbolic link, after writing what it can.
  // ExtractEntry refuses the dangling link the same way, so the link's target "nowhere" is never
  // created.
  EXPECT_EQ(ErrorOf([&] { big.ExtractAll(out, false); }),
            "open: " + out + "/theirs: is a symbolic link, not followed");
  EXPECT_EQ(ErrorOf([&] { big.ExtractEntry(1, out, false, ""); }),
            "open: " + out + "/dangling: is a symbolic link, not followed");
  EXPECT_EQ(ReadBytes(out + "/ok"), ToBytes("ok"));
  EXPECT_EQ(ReadBytes(outside / "theirs"), ToBytes("theirs"));
  EXPECT_EQ(std::filesystem::status(outside / "theirs").permissions(), mode);
  EXPECT_FALSE(Exists(outside / "nowhere"));
  EXPECT_TRUE(std::filesystem::is_symlink(out + "/theirs"));
}

TEST_F(BigArchiveTest, DamagedEntriesStillListAndIntactOnesExtract) {
  // The file ends at 104 once "good" is placed at 100. "past" runs from 102 to 152, beyond that
  // end, and 0xFFFFFFF0 plus 1 lies beyond any file of this size. "tail" has size 0 at offset 104.
  Bytes image = RawDirectory(
      {{"good", 100, 4}, {"past", 102, 50}, {"huge", 0xFFFFFFF0u, 1}, {"tail", 104, 0}});
  Place(image, 100, ToBytes("good"));
  std::string path = Write(image);
  BigArchive big(path, nullptr);
  big.Open();
  ASSERT_EQ(big.entries().size(), 4u);
  EXPECT_TRUE(big.IsEntryInsideFile(0));
  EXPECT_FALSE(big.IsEntryInsideFile(1));
  EXPECT_FALSE(big.IsEntryInsideFile(2));
  EXPECT_TRUE(big.IsEntryInsideFile(3));  // size 0 at the file's length
  std::string out = dir_ / "out";
  std::filesystem::create_directory(out);
  EXPECT_NE(
      ErrorOf([&] { big.ExtractEntry(1, out, false, ""); }).find("\"past\" lies outside the file"),
      std::string::npos);
  EXPECT_FALSE(Exists(out + "/past"));
  EXPECT_NE(ErrorOf([&] { big.ExtractAll(out, false); }).find("entry 1 \"past\""),
            std::string::npos);
  EXPECT_EQ(ReadBytes(out + "/good"), ToBytes("good"));
  EXPECT_TRUE(Exists(out + "/tail"));
  EXPECT_FALSE(Exists(out + "/huge"));
  // Measuring never raises at the end of the file.
  FatRecord info = ReadEntryInfo(big, 2);
  EXPECT_EQ(info.compression, 0);
  EXPECT_EQ(info.unpacked_size, 1u);
}

TEST_F(BigArchiveTest, ReadEntryInfoMeasuresCompressedAndRawData) {
  Bytes image = RawDirectory({{"c", 100, 8}, {"tiny", 108, 3}, {"raw", 111, 4}, {"cut", 115, 9}});
  // 0x10 0xFB followed by a 3-byte big-endian size marks RefPack data, giving 0x010203 and
  // compression 1. "tiny" has no room for the size and "raw" has no marker, so both report their
  // stored sizes. "cut" also reports its stored size, 9.
  Place(image, 100, Bytes{0x10, 0xFB, 0x01, 0x02, 0x03, 0, 0, 0});
  Place(image, 108, Bytes{0x10, 0xFB, 0x05});
  Place(image, 111, ToBytes("rawd"));
  Place(image, 115, Bytes{0x10, 0xFB, 0x07, 0x08});  // ends inside the size field
  BigArchive big(Write(image), nullptr);
  big.Open();
  const struct {
    int index;
    uint32_t size;
    uint8_t compression;
  } cases[] = {{0, 0x010203, 1}, {1, 3, 0}, {2, 4, 0}, {3, 9, 0}};
  for (const auto& c : cases) {
    // The stream is moved to 7 before each call, so the position check shows that ReadEntryInfo
    // restores the owner's position.
    big.stream()->Seek(7);  // a position of the owner's: measuring leaves it alone
    FatRecord info = ReadEntryInfo(big, c.index);
    EXPECT_EQ(info.hash, NameHash(big.entries()[static_cast<size_t>(c.index)].name));
    EXPECT_EQ(info.entry_index, c.index);
    EXPECT_EQ(info.unpacked_size, c.size) << c.index;
    EXPECT_EQ(info.compression, c.compression) << c.index;
    EXPECT_EQ(info.archive, 0);
    EXPECT_EQ(big.stream()->Position(), 7u) << c.index;
  }
}

TEST_F(BigArchiveTest, OpenClearsReadOnlyAndHoldsTheFileExclusively) {
  std::string path = Write(MakeBig({{"a", ToBytes("1")}}));
  formats_test::SetWritable(path, false);
  BigArchive big(path, nullptr);
  big.Open();
  // Open makes the read-only file writable again, and while the first archive is open a second
  // Open on the same file fails with "in use".
  EXPECT_TRUE((std::filesystem::status(path).permissions() & std::filesystem::perms::owner_write) !=
              std::filesystem::perms::none);
  BigArchive second(path, nullptr);
  EXPECT_NE(ErrorOf([&] { second.Open(); }).find("in use"), std::string::npos);
}

// The whole BIG is stored as RefPack data. The first block opens and closes it without changes:
// the file keeps its compressed bytes and its read-only attribute. The second block adds an entry:
// the file holds the plain BIG, starting with 'B', while the archive is open, and is compressed
// again, starting with 0x10, once the object is destroyed.
TEST_F(BigArchiveTest, CompressedArchiveIsWrittenOnlyOnceChangedAndThenCompressedAgain) {
  Bytes plain = MakeBig({{"a.txt", Bytes(5000, 'a')}, {"b.txt", ToBytes("bee")}});
  std::vector<uint8_t> packed = RefPackCompress(plain.data(), plain.size());
  std::string path = Write(packed);
  formats_test::SetWritable(path, false);
  {
    BigArchive big(path, nullptr);
    big.Open();
    EXPECT_TRUE(big.stored_compressed());
    EXPECT_FALSE(big.was_compressed());
    EXPECT_EQ(big.entries().size(), 2u);
    EXPECT_EQ(ReadBytes(path), packed) << "read from memory while nothing is written";
    BigArchive second(path, nullptr);
    EXPECT_NE(ErrorOf([&] { second.Open(); }).find("in use"), std::string::npos);
  }
  EXPECT_EQ(ReadBytes(path), packed) << "left alone: not compressed again";
  EXPECT_TRUE((std::filesystem::status(path).permissions() & std::filesystem::perms::owner_write) ==
              std::filesystem::perms::none)
      << "its read-only attribute kept";
  {
    BigArchive big(path, nullptr);
    big.Open();
    MemoryStream added(ToBytes("sea"));
    // The one entry given in the third list becomes the archive's third entry, "c.txt" with "sea",
    // as the parse below shows.
    big.ApplyChanges({}, {}, {{"c.txt", &added}});
    EXPECT_TRUE(big.was_compressed());
    EXPECT_EQ(ReadBytes(path).at(0), 'B') << "decompressed in place while it is written";
  }
  Bytes after = ReadBytes(path);
  ASSERT_GE(after.size(), 2u);
  EXPECT_EQ(after[0], 0x10);
  Bytes unpacked = RefPackDecompress(after.data(), after.size(), path);
  std::vector<testing::BigFile> files = testing::ParseBig(unpacked);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].data, Bytes(5000, 'a'));
  EXPECT_EQ(files[2].data, ToBytes("sea"));
}

}  // namespace
}  // namespace vestrak
