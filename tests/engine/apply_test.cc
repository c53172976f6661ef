/*
 * Engine tests of applying tasks to a file system of zdata archives with fifa.fat, and to mounted
 * BIG files. They cover batches of replaces, adds, deletes and extractions, refusal of a second
 * change to one entry, failures that must leave files untouched, and extraction targets that reach
 * the file system's own files. Each test builds files with MakeFs, runs tasks through RunFs or an
 * engine driven step by step, then parses the archives and fifa.fat back and checks the logged
 * messages.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "base/error.h"
#include "engine_fixture.h"
#include "formats/name_hash.h"
#include "platform/file_system.h"

namespace vestrak::testing {
namespace {

using ApplyTest = EngineTest;

// Every record of fifa.fat names an entry of its archive by index, with its name
// hash and stored size, and every entry has a record.
void ExpectFatMatchesArchives(const std::string& dir, const std::vector<int>& slots) {
  // Records are expected archive by archive in the order of slots, and by entry order within each
  // archive, so one running index, at, walks them all.
  FatImage fat = ParseFat(ReadBytes(dir + "fifa.fat"));
  size_t at = 0;
  for (int slot : slots) {
    std::vector<BigFile> files = ParseBig(ReadBytes(dir + fat.names[slot]));
    for (size_t i = 0; i < files.size(); ++i, ++at) {
      ASSERT_LT(at, fat.records.size());
      EXPECT_EQ(fat.records[at].hash, NameHash(files[i].name)) << files[i].name;
      EXPECT_EQ(fat.records[at].index, static_cast<int32_t>(i));
      EXPECT_EQ(fat.records[at].archive, slot);
      EXPECT_EQ(fat.records[at].size, files[i].data.size());
    }
  }
  // No record is left over beyond the entries of the given archives.
  EXPECT_EQ(at, fat.records.size());
}

TEST_F(ApplyTest, OneBatchReplacesAddsDeletesAndExtractsTheOldContent) {
  // Slot 0 holds three entries and slot 1 holds one; every task below names entries of this file
  // system.
  MakeFs(
      {{0, {{"a.dat", ToBytes("old a")}, {"b.dat", ToBytes("old b")}, {"c.dat", Bytes(600, 'c')}}},
       {1, {{"d.dat", ToBytes("d")}}}});
  Bytes new_a = ToBytes("new a!");
  Bytes big_b(1000, 'B');  // outgrows its room: the archive is rewritten
  Bytes added = ToBytes("added");
  Task extract = NameTask(TaskOp::kExtract, "a.dat");
  extract.file_name = "a-before.dat";
  extract.dir = Path("out/");
  std::filesystem::create_directories(Path("out"));
  // The extraction comes after the replace of a.dat in the list, yet it still gets the old bytes.
  RunFs({FileTask(TaskOp::kReplace, "a.dat", "a.dat", &new_a), extract,
         FileTask(TaskOp::kReplace, "b.dat", "b.dat", &big_b), NameTask(TaskOp::kDelete, "c.dat"),
         FileTask(TaskOp::kAdd, "dir/e.dat", "e.dat", &added)});

  EXPECT_EQ(ReadBytes(Path("out/a-before.dat")), ToBytes("old a"));
  std::vector<BigFile> files = ParseBig(ReadBytes(Path("zdata_01.big")));
  ASSERT_EQ(files.size(), 2u) << "adds go to the archive of fifa.fat's last entry";
  EXPECT_EQ(files[1].name, "dir/e.dat");
  EXPECT_EQ(files[1].data, added);
  files = ParseBig(ReadBytes(Path("zdata_00.big")));
  // zdata_00.big keeps a.dat and b.dat with their new data and loses the deleted c.dat.
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].data, new_a);
  EXPECT_EQ(files[1].data, big_b);
  ExpectFatMatchesArchives(dir_, {0, 1});
  EXPECT_TRUE(Logged(MessageKind::kHeading, "Processing zdata_00.big")) << Log();
  EXPECT_TRUE(Logged(MessageKind::kStep, "Extracting a.dat as 'a-before.dat'"));
  EXPECT_TRUE(Logged(MessageKind::kStep, "Freeing files loaded for zdata_00.big"));
  EXPECT_TRUE(Logged(MessageKind::kStep, "Deleting temporary files "));
  // zdata_00.bh is rewritten at 16 bytes plus 8 for each of the archive's 2 entries.
  EXPECT_EQ(ReadBytes(Path("zdata_00.bh")).size(), 16u + 8 * 2);
}

TEST_F(ApplyTest, FailedRewriteLeavesTheArchiveAndNoTemporaryFileBehind) {
  // An entry whose data runs past the end of the file: the archive opens, but
  // ApplyChanges refuses to rewrite it.
  Bytes archive = MakeBig({{"a.dat", ToBytes("a")}});
  archive[20] = 0x7F;  // size of a.dat: far beyond the file
  MakeFs({});
  WriteBytes(Path("zdata_00.big"), archive);
  FatImage fat = DefaultFatNames(100);
  fat.records.push_back({NameHash("a.dat"), 0, 1, 0, 0});
  WriteBytes(Path("fifa.fat"), MakeFat(fat));
  const Bytes fat_before = ReadBytes(Path("fifa.fat"));
  Bytes data(3000, 'n');
  Task add = FileTask(TaskOp::kAdd, "n.dat", "n.dat", &data);
  add.compress = 1;  // makes a temporary copy
  {
    auto engine = NewEngine(dir_);
    engine->MountFS();
    TaskList tasks = {add};
    engine->PrepareTasks(tasks);
    // The compressed add made exactly one temporary file before ApplyTasks; the loop at the end
    // checks that it is gone.
    ASSERT_EQ(engine->temp_files().size(), 1u);
    EXPECT_THROW(engine->ApplyTasks(), Error);
  }
  EXPECT_EQ(ReadBytes(Path("zdata_00.big")), archive);
  EXPECT_EQ(ReadBytes(Path("fifa.fat")), fat_before);
  // The check treats a leading ~ as the mark of a temporary file.
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    EXPECT_NE(entry.path().filename().string()[0], '~') << entry.path();
  }
}

TEST_F(ApplyTest, SecondChangeOfOneEntryIsRefused) {
  MakeFs({{0, {{"a.dat", ToBytes("old a")}, {"b.dat", ToBytes("b")}}}});
  Bytes new_a = ToBytes("new a");
  // For each entry named by two tasks, only the first is applied and the second is warned about,
  // so a.dat keeps its replaced data and b.dat is deleted once.
  RunFs({FileTask(TaskOp::kReplace, "a.dat", "a.dat", &new_a), NameTask(TaskOp::kDelete, "a.dat"),
         NameTask(TaskOp::kDelete, "b.dat"), NameTask(TaskOp::kDelete, "b.dat")});
  EXPECT_TRUE(Logged(MessageKind::kWarning, "Operation for a.dat was already defined")) << Log();
  EXPECT_TRUE(Logged(MessageKind::kWarning, "Operation for b.dat was already defined"));
  std::vector<BigFile> files = ParseBig(ReadBytes(Path("zdata_00.big")));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].data, new_a);
}

TEST_F(ApplyTest, ArchiveThatFailedToOpenIsNeverRecreated) {
  MakeFs({{0, {{"a.dat", ToBytes("a")}}}});
  WriteBytes(Path("zdata_01.big"), ToBytes("damaged"));
  Bytes data = ToBytes("new");
  Task add = FileTask(TaskOp::kAdd, "n.dat", "n.dat", &data);
  // big_number 1 points the add at the damaged zdata_01.big, which fails to open.
  add.big_number = 1;
  RunFs({add});
  // The damaged file keeps its bytes; the add is dropped with a warning rather than writing a new
  // archive over it.
  EXPECT_EQ(ReadBytes(Path("zdata_01.big")), ToBytes("damaged"));
  EXPECT_TRUE(Logged(MessageKind::kWarning,
                     "Failed creating zdata_01.big: the file exists but could not be opened"))
      << Log();
}

TEST_F(ApplyTest, MissingArchiveOfAnAddIsCreated) {
  MakeFs({{0, {{"a.dat", ToBytes("a")}}}});
  Bytes data = ToBytes("seven");
  Task add = FileTask(TaskOp::kAdd, "n.dat", "n.dat", &data);
  // Slot 7 has no archive, so the add creates zdata_07.big, and fifa.fat then holds the records of
  // slots 0 and 7.
  add.big_number = 7;
  RunFs({add});
  EXPECT_TRUE(Logged(MessageKind::kNote, "File will be created: zdata_07.big")) << Log();
  std::vector<BigFile> files = ParseBig(ReadBytes(Path("zdata_07.big")));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].data, data);
  ExpectFatMatchesArchives(dir_, {0, 7});
}

TEST_F(ApplyTest, ExtractionNeverOverwritesAFileOfTheFileSystem) {
  MakeFs({{0, {{"a.dat", ToBytes("a")}}}, {1, {{"b.dat", ToBytes("b")}}}});
  WriteBytes(Path("zdata_01.bh"), ToBytes("header"));
  WriteBytes(Path("zdata_02.big"), ToBytes("damaged"));  // fails to open, still theirs
  std::filesystem::create_directory_symlink(dir_, Path("alias"));
  // Five files of the file system, compared byte for byte after the run.
  const std::vector<std::string> kOwnFiles = {"fifa.fat", "zdata_00.big", "zdata_01.big",
                                              "zdata_01.bh", "zdata_02.big"};
  std::vector<Bytes> before;
  for (const std::string& name : kOwnFiles) before.push_back(ReadBytes(Path(name)));
  // Each reached by another name: letter case, a linked folder.
  const std::vector<std::string> kTargets = {"ZDATA_01.BIG", "alias/fifa.fat", "alias/zdata_00.big",
                                             "alias/zdata_01.bh", "alias/zdata_02.big"};
  TaskList tasks;
  // Each target becomes an extraction of a.dat into that folder under that name.
  for (const std::string& target : kTargets) {
    Task extract = NameTask(TaskOp::kExtract, "a.dat");
    extract.dir = platform::DirectoryPart(Path(target));
    extract.file_name = platform::FileNamePart(target);
    tasks.push_back(extract);
  }
  {
    auto engine = NewEngine(dir_);
    engine->MountFS();
    // No BIGs are mounted; only the file system's archives and fifa.fat are in play.
    engine->MountBigs({});
    engine->PrepareTasks(tasks);
    engine->ApplyTasks();
  }
  // Every target is refused with its own warning, one per task.
  EXPECT_EQ(
      std::count(messages_.begin(), messages_.end(),
                 std::make_pair(MessageKind::kWarning, std::string("Error extracting a.dat"))),
      static_cast<long>(kTargets.size()))
      << Log();
  for (size_t i = 0; i < kOwnFiles.size(); ++i) {
    EXPECT_EQ(ReadBytes(Path(kOwnFiles[i])), before[i]) << kOwnFiles[i];
  }
}

TEST_F(ApplyTest, ChangesToMountedBigsFollowTheFileSystem) {
  MakeFs({{0, {{"a.dat", ToBytes("a")}}}});
  WriteBytes(Path("m.big"), MakeBig({{"x.dat", ToBytes("x")}}));
  Bytes data = ToBytes("in big");
  Task add = FileTask(TaskOp::kAddOrReplace, "y.dat", "y.dat", &data);
  // big_id sends both tasks to the BIG mounted as m instead of the file system.
  add.big_id = "m";
  Task extract = NameTask(TaskOp::kExtract, "x.dat");
  extract.big_id = "m";
  extract.dir = dir_;
  extract.file_name = "x.out";
  {
    auto engine = NewEngine(dir_);
    engine->MountFS();
    engine->MountBigs({{Path("m.big"), "m", 0}});
    TaskList tasks = {add, extract};
    engine->PrepareTasks(tasks);
    engine->ApplyTasks();
    // WriteFat runs after the changes, yet fifa.fat still lists only a.dat, so the entry added to
    // m.big gets no record.
    engine->WriteFat();
  }
  EXPECT_TRUE(Logged(MessageKind::kNote, "File 'y.dat' will be added in " + Path("m.big")))
      << Log();
  EXPECT_TRUE(Logged(MessageKind::kStep, "Extracting: x.dat as 'x.out'"));
  EXPECT_EQ(ReadBytes(Path("x.out")), ToBytes("x"));
  std::vector<BigFile> files = ParseBig(ReadBytes(Path("m.big")));
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[1].data, data);
  EXPECT_EQ(ParseFat(ReadBytes(Path("fifa.fat"))).records.size(), 1u) << "mounted BIGs stay out";
}

}  // namespace
}  // namespace vestrak::testing
