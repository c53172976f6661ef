/*
 * Tests mounting. MountFS reads fifa.fat and opens one archive per named slot. A missing, damaged
 * or unsafely named archive leaves a null in its slot, and the damaged and unsafely named ones are
 * reported. The later steps must leave such archives untouched. Without a file system every later
 * step does nothing, and a damaged fifa.fat throws before anything is written. MountBigs keeps a
 * null for a BIG it cannot open, so tasks aimed at it are skipped while the rest run.
 */
#include <gtest/gtest.h>

#include "base/error.h"
#include "engine_fixture.h"

namespace vestrak::testing {
namespace {

using MountTest = EngineTest;

TEST_F(MountTest, OpensOnlyNamedArchivesThatExistAndSkipsDamagedOnes) {
  MakeFs({{0, {{"a.dat", ToBytes("aaaa")}}}, {3, {{"b.dat", ToBytes("bb")}}}}, 100);
  // Slot 2 is named in the FAT but its file is no archive, so its open fails.
  WriteBytes(Path("zdata_02.big"), ToBytes("this is no archive at all"));
  const Bytes damaged = ReadBytes(Path("zdata_02.big"));

  auto engine = NewEngine(dir_);
  engine->MountFS();

  ASSERT_TRUE(engine->fs_mounted());
  // The archive and task lists have one entry per FAT name, whether the archive opened or not.
  ASSERT_EQ(engine->fs_archives().size(), 100u);
  EXPECT_NE(engine->fs_archives()[0], nullptr);
  EXPECT_EQ(engine->fs_archives()[2], nullptr);
  EXPECT_NE(engine->fs_archives()[3], nullptr);
  EXPECT_EQ(engine->fs_tasks().size(), 100u);
  EXPECT_TRUE(Logged(MessageKind::kNote, "zdata_00.big")) << Log();
  EXPECT_TRUE(Logged(MessageKind::kNote, "zdata_03.big"));
  // Slot 1 has a default name but no file, and it gets no note.
  EXPECT_FALSE(Logged(MessageKind::kNote, "zdata_01.big"));
  bool reported = false;
  for (const auto& [kind, text] : messages_) {
    // The rest of the text comes from the failed open, so only the prefix is compared.
    reported |= kind == MessageKind::kWarning && text.rfind("Error opening zdata_02.big: ", 0) == 0;
  }
  EXPECT_TRUE(reported) << Log();

  // The damaged archive is left exactly as it was, also through a full run.
  engine->WriteFat();
  engine->WriteHeaderFiles();
  engine.reset();
  EXPECT_EQ(ReadBytes(Path("zdata_02.big")), damaged);
  EXPECT_FALSE(std::filesystem::exists(Path("zdata_02.bh")));
  FatImage fat = ParseFat(ReadBytes(Path("fifa.fat")));
  // Only the records of the two open archives are written; the second belongs to slot 3.
  ASSERT_EQ(fat.records.size(), 2u);
  EXPECT_EQ(fat.records[1].archive, 3);
}

TEST_F(MountTest, ArchiveNamesThatAreNotPlainFileNamesAreNeverOpened) {
  FatImage fat = DefaultFatNames(3);
  // A name with a path part must be refused before any open is tried.
  fat.names[1] = "../outside.big";
  WriteBytes(Path("fifa.fat"), MakeFat(fat));
  auto engine = NewEngine(dir_);
  engine->MountFS();
  EXPECT_EQ(engine->fs_archives()[1], nullptr);
  EXPECT_TRUE(Logged(MessageKind::kWarning, "Error opening ../outside.big: not a plain file name"))
      << Log();

  // An add aimed at that slot is refused instead of writing outside the directory.
  Bytes data = ToBytes("new");
  TaskList tasks = {FileTask(TaskOp::kAdd, "n.dat", "n.dat", &data)};
  // Aims the add at the refused slot instead of the default add archive.
  tasks[0].big_number = 1;
  engine->PrepareTasks(tasks);
  engine->ApplyTasks();
  EXPECT_TRUE(Logged(MessageKind::kWarning,
                     "Error adding n.dat: archive slot 1 has no usable name in fifa.fat"))
      << Log();
  EXPECT_FALSE(std::filesystem::exists(dir_ + "../outside.big"));
}

TEST_F(MountTest, WithoutFileSystemEveryFsStepIsSkipped) {
  struct Case {
    std::string fs_dir;
    std::string message;
  };
  // An empty fs_dir means no-file-system mode, while the empty test directory has no fifa.fat to
  // read.
  for (const Case& c : {Case{"", "No_file_system mode"}, Case{"EMPTY", "No file system found"}}) {
    messages_.clear();
    auto engine = NewEngine(c.fs_dir == "EMPTY" ? dir_ : c.fs_dir);
    engine->MountFS();
    EXPECT_FALSE(engine->fs_mounted());
    EXPECT_TRUE(Logged(MessageKind::kNote, c.message)) << Log();
    TaskList tasks = {NameTask(TaskOp::kDelete, "a.dat")};
    engine->PrepareTasks(tasks);
    engine->ApplyTasks();
    engine->WriteFat();
    engine->WriteHeaderFiles();
    // No archives are mounted, so even the full listing is empty.
    EXPECT_TRUE(ListFileSystem(*engine, true).empty());
  }
  // WriteFat created no fifa.fat in either case.
  EXPECT_FALSE(std::filesystem::exists(Path("fifa.fat")));
}

TEST_F(MountTest, DamagedFatRaisesAndChangesNothing) {
  MakeFs({{0, {{"a.dat", ToBytes("aaaa")}}}});
  Bytes fat = ReadBytes(Path("fifa.fat"));
  // Corrupting the first byte makes MountFS throw.
  fat[0] = 'X';
  WriteBytes(Path("fifa.fat"), fat);
  const Bytes archive = ReadBytes(Path("zdata_00.big"));
  {
    auto engine = NewEngine(dir_);
    EXPECT_THROW(engine->MountFS(), Error);
    EXPECT_FALSE(engine->fs_mounted());
  }
  // Both files are unchanged, so the throw came before any write.
  EXPECT_EQ(ReadBytes(Path("fifa.fat")), fat);
  EXPECT_EQ(ReadBytes(Path("zdata_00.big")), archive);
}

TEST_F(MountTest, FailedBigMountSkipsItsTasksAndOthersStillRun) {
  WriteBytes(Path("good.big"), MakeBig({{"x.dat", ToBytes("old")}}));
  auto engine = NewEngine("");
  engine->MountFS();
  // Each entry is path, id and a flag. With 0 the missing file is a fatal error, while with 1 the
  // new file is created.
  engine->MountBigs({{Path("missing.big"), "bad", 0},
                     {Path("good.big"), "good", 0},
                     {Path("new.big"), "fresh", 1}});
  ASSERT_EQ(engine->mounted_bigs().size(), 3u);
  EXPECT_EQ(engine->mounted_bigs()[0], nullptr);
  EXPECT_EQ(engine->mounted_bigs()[1]->id(), "good");
  EXPECT_TRUE(Logged(MessageKind::kStep, "Creating " + Path("new.big")));
  bool fatal = false;
  for (const auto& [kind, text] : messages_) {
    fatal |= kind == MessageKind::kFatal &&
             text.rfind("Error opening " + Path("missing.big") + ": ", 0) == 0;
  }
  EXPECT_TRUE(fatal) << Log();

  TaskList tasks = {NameTask(TaskOp::kDelete, "x.dat"), NameTask(TaskOp::kDelete, "x.dat"),
                    NameTask(TaskOp::kExtract, "*.dat")};
  // Two tasks aim at the failed BIG and one at the good one.
  tasks[0].big_id = "bad";
  tasks[1].big_id = "good";
  tasks[2].big_id = "bad";
  tasks[2].dir = Path("out/");
  engine->PrepareTasks(tasks);
  engine->ApplyTasks();
  engine.reset();
  EXPECT_TRUE(Logged(MessageKind::kWarning, "Error: BIG 'bad' is not open, task for x.dat skipped"))
      << Log();
  EXPECT_TRUE(
      Logged(MessageKind::kWarning, "Error: BIG 'bad' is not open, task for *.dat skipped"));
  // The skipped extract is marked kSetAside in the caller's own list.
  EXPECT_EQ(tasks[2].op, TaskOp::kSetAside);
  // The delete on 'good' still ran, removing its only entry.
  EXPECT_TRUE(ParseBig(ReadBytes(Path("good.big"))).empty());
  // A BIG that failed to open is never created by the run.
  EXPECT_FALSE(std::filesystem::exists(Path("missing.big")));
  // A created BIG that got no task stays an empty archive: its header alone.
  EXPECT_EQ(ReadBytes(Path("new.big")),
            (Bytes{'B', 'I', 'G', 'F', 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16}));
}

}  // namespace
}  // namespace vestrak::testing
