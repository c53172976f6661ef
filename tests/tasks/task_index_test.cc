/*
 * Checks TaskIndex::Contains against HasTask for every name and operation after each change to one
 * TaskList: pushes, an erase from the front and replacement of the whole list.
 */
#include "tasks/task_index.h"

#include <gtest/gtest.h>

namespace vestrak {
namespace {

Task MakeTask(TaskOp op, const std::string& name) {
  Task task;
  task.op = op;
  task.name = name;
  return task;
}

// The index must give HasTask's answer while the array grows, shrinks and is
// replaced behind its back.
TEST(TaskIndexTest, AgreesWithHasTask) {
  TaskList tasks;
  TaskIndex index;
  // The empty name is included so an unnamed task is checked too; check() tries all six operations
  // for each of the four names.
  const std::string names[] = {"a", "b", "data/a.dat", ""};
  auto check = [&] {
    for (const std::string& name : names) {
      for (TaskOp op : {TaskOp::kReplace, TaskOp::kAdd, TaskOp::kAddOrReplace, TaskOp::kExtract,
                        TaskOp::kDelete, TaskOp::kSetAside}) {
        ASSERT_EQ(index.Contains(tasks, name, op), HasTask(tasks, name, op))
            << name << " op " << static_cast<int>(op);
      }
    }
  };
  check();
  tasks.push_back(MakeTask(TaskOp::kAdd, "a"));
  tasks.push_back(MakeTask(TaskOp::kExtract, "b"));
  tasks.push_back(MakeTask(TaskOp::kDelete, "data/a.dat"));
  check();
  EXPECT_TRUE(index.Contains(tasks, "a", TaskOp::kAdd));
  EXPECT_FALSE(index.Contains(tasks, "a", TaskOp::kReplace));
  EXPECT_FALSE(index.Contains(tasks, "b", TaskOp::kExtract));  // extract and delete never count
  tasks.push_back(MakeTask(TaskOp::kReplace, "a"));
  check();
  // Erasing the front task removes the only add of "a" and leaves the replace pushed above.
  tasks.erase(tasks.begin());
  check();
  tasks = {MakeTask(TaskOp::kAddOrReplace, "")};
  check();
}

}  // namespace
}  // namespace vestrak
