/*
 * Tests PrepareTasks, which checks each task against fifa.fat and sorts it into its target
 * archive's task list. Adds go to the default add archive unless a slot is given, and
 * add-or-replace becomes a replace or an add. Refused tasks are reported and dropped, and a
 * wildcard extract expands over every archive. A task whose source cannot be loaded is kept but
 * set aside. The fixture class builds slot 5 with a chosen number of entries and prepares tasks
 * without applying them.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "engine_fixture.h"

namespace vestrak::testing {
namespace {

class TaskSortingTest : public EngineTest {
 protected:
  // Slot 5 holds count entries, so fifa.fat's last entry lies in slot 5.
  void MakeFsWithSlot5(int count) {
    std::vector<BigFile> files;
    for (int i = 0; i < count; ++i) {
      char name[16];
      // Zero-padded names keep e000 to e498 distinct and within the 16-byte buffer.
      std::snprintf(name, sizeof name, "e%03d.dat", i);
      files.push_back({name, ToBytes("x")});
    }
    MakeFs({{5, files}});
  }
  // Returns the engine right after preparing, so tests read fs_tasks() before anything is applied.
  std::unique_ptr<FileSystemEngine> Prepare(TaskList& tasks) {
    auto engine = NewEngine(dir_);
    engine->MountFS();
    engine->PrepareTasks(tasks);
    return engine;
  }
  TaskList Adds(TaskOp op, int count) {
    TaskList tasks;
    Bytes data = ToBytes("new");
    for (int i = 0; i < count; ++i) {
      std::string name = "n" + std::to_string(i) + ".dat";
      // All tasks share one content, each under its own file name.
      tasks.push_back(FileTask(op, name, name, &data));
    }
    return tasks;
  }
};

TEST_F(TaskSortingTest, DefaultAddArchiveMovesOnPast500Entries) {
  // With 499 entries, the first two adds take slot 5 to 501, past 500, so the third goes to slot
  // 6.
  MakeFsWithSlot5(499);
  TaskList tasks = Adds(TaskOp::kAdd, 3);
  auto engine = Prepare(tasks);
  EXPECT_EQ(engine->fs_tasks()[5].size(), 2u);
  ASSERT_EQ(engine->fs_tasks()[6].size(), 1u);
  EXPECT_EQ(engine->fs_tasks()[6][0].name, "n2.dat");
}

TEST_F(TaskSortingTest, AddOrReplaceOfNewNamesDoesNotMoveTheDefaultArchive) {
  MakeFsWithSlot5(499);
  TaskList tasks = Adds(TaskOp::kAddOrReplace, 10);
  auto engine = Prepare(tasks);
  // All ten stay in slot 5 even though it ends with 509 entries.
  ASSERT_EQ(engine->fs_tasks()[5].size(), 10u);
  // A new name turns add-or-replace into a plain add.
  EXPECT_EQ(engine->fs_tasks()[5][9].op, TaskOp::kAdd);
  EXPECT_TRUE(Logged(MessageKind::kNote, "File 'n9.dat' will be added in zdata_05.big")) << Log();
}

TEST_F(TaskSortingTest, EmptyFatSendsAddsToSlotOne) {
  // With no records at all, the default add archive is slot 1, not slot 0.
  MakeFs({});
  TaskList tasks = Adds(TaskOp::kAdd, 1);
  auto engine = Prepare(tasks);
  EXPECT_EQ(engine->fs_tasks()[1].size(), 1u);
  EXPECT_TRUE(engine->fs_tasks()[0].empty());
}

TEST_F(TaskSortingTest, ChecksEachTaskAgainstFatAndReportsRefusals) {
  MakeFs({{0, {{"a.dat", ToBytes("aaaa")}}}}, 10);
  Bytes data = ToBytes("new");
  Task slot_too_high = FileTask(TaskOp::kAdd, "far.dat", "far.dat", &data);
  // Slot 12 is past the 10 name slots of this FAT.
  slot_too_high.big_number = 12;
  TaskList tasks = {
      FileTask(TaskOp::kAdd, "a.dat", "a.dat", &data),
      FileTask(TaskOp::kReplace, "none.dat", "none.dat", &data),
      NameTask(TaskOp::kExtract, "none.dat"),
      NameTask(TaskOp::kDelete, "none.dat"),
      FileTask(TaskOp::kAddOrReplace, "a.dat", "a.dat", &data),
      slot_too_high,
      FileTask(TaskOp::kAdd, "twice.dat", "twice.dat", &data),
      FileTask(TaskOp::kAddOrReplace, "twice.dat", "twice.dat", &data),
  };
  auto engine = Prepare(tasks);
  for (const char* expected : {
           "Error adding a.dat: file exists in zdata_00.big",
           "Error replacing none.dat: no such file found in bigs",
           "Error extracting 'none.dat': no such file found in bigs",
           "Error deleting 'none.dat': no such file found in bigs",
           "Error adding far.dat: archive slot 12 is not in fifa.fat",
           "Error adding twice.dat: file exists in zdata_00.big",
       }) {
    EXPECT_TRUE(Logged(MessageKind::kWarning, expected)) << expected << "\n" << Log();
  }
  EXPECT_TRUE(
      Logged(MessageKind::kNote, "File 'a.dat' found in zdata_00.big and will be replaced"));
  // Only the add-or-replace of a.dat (as a replace) and the first add of twice.dat remain.
  ASSERT_EQ(engine->fs_tasks()[0].size(), 2u);
  EXPECT_EQ(engine->fs_tasks()[0][0].op, TaskOp::kReplace);
  EXPECT_EQ(engine->fs_tasks()[0][1].name, "twice.dat");
}

TEST_F(TaskSortingTest, PlaceholderExtractExpandsOverEveryArchive) {
  MakeFs({{0, {{"a.fsh", ToBytes("A")}, {"x.dat", ToBytes("X")}}},
          {2, {{"data/b.fsh", ToBytes("B")}, {"C.FSH", ToBytes("C")}}}});
  TaskList tasks = {NameTask(TaskOp::kExtract, "*.fsh"), NameTask(TaskOp::kExtract, "*.none")};
  // The nested output folder does not exist beforehand; extraction creates it.
  tasks[0].dir = Path("out/deep/");
  tasks[1].dir = Path("out/");
  RunFs(tasks);

  EXPECT_EQ(ReadBytes(Path("out/deep/a.fsh")), ToBytes("A"));
  EXPECT_EQ(ReadBytes(Path("out/deep/data[slash]b.fsh")), ToBytes("B"));
  // The pattern also matched C.FSH, so matching ignores letter case.
  EXPECT_EQ(ReadBytes(Path("out/deep/C.FSH")), ToBytes("C"));
  EXPECT_FALSE(std::filesystem::exists(Path("out/deep/x.dat")));
  EXPECT_TRUE(Logged(MessageKind::kStep, "Extracting data/b.fsh")) << Log();
  // *.none matches nothing, yet no warning is raised.
  for (const auto& [kind, text] : messages_) EXPECT_NE(kind, MessageKind::kWarning) << text;
}

TEST_F(TaskSortingTest, SourceThatCannotBeOpenedIsSetAside) {
  MakeFs({{0, {{"a.dat", ToBytes("aaaa")}}}});
  // No data is given, so the source src/gone.dat is never written.
  TaskList tasks = {FileTask(TaskOp::kReplace, "a.dat", "gone.dat")};
  auto engine = Prepare(tasks);
  ASSERT_EQ(engine->fs_tasks()[0].size(), 1u);
  // The task stays in slot 0's list, marked kSetAside instead of dropped.
  EXPECT_EQ(engine->fs_tasks()[0][0].op, TaskOp::kSetAside);
  bool reported = false;
  for (const auto& [kind, text] : messages_) {
    reported |= kind == MessageKind::kWarning && text.rfind("Loading gone.dat failed: ", 0) == 0;
  }
  EXPECT_TRUE(reported) << Log();
  engine->ApplyTasks();
  engine.reset();
  // After applying, a.dat still holds its old content.
  EXPECT_EQ(ParseBig(ReadBytes(Path("zdata_00.big")))[0].data, ToBytes("aaaa"));
}

}  // namespace
}  // namespace vestrak::testing
