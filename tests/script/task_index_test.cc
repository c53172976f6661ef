#include "script/task_index.h"

#include <gtest/gtest.h>

namespace vestrak {
namespace {

Task MakeTask(uint8_t op, const std::string& name) {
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
  const std::string names[] = {"a", "b", "data/a.dat", ""};
  auto check = [&] {
    for (const std::string& name : names) {
      for (uint8_t op : {kOpReplace, kOpAdd, kOpAddOrReplace, kOpExtract, kOpDelete, kOpSetAside}) {
        ASSERT_EQ(index.Contains(tasks, name, op), HasTask(tasks, name, op))
            << name << " op " << int{op};
      }
    }
  };
  check();
  tasks.push_back(MakeTask(kOpAdd, "a"));
  tasks.push_back(MakeTask(kOpExtract, "b"));
  tasks.push_back(MakeTask(kOpDelete, "data/a.dat"));
  check();
  EXPECT_TRUE(index.Contains(tasks, "a", kOpAdd));
  EXPECT_FALSE(index.Contains(tasks, "a", kOpReplace));
  EXPECT_FALSE(index.Contains(tasks, "b", kOpExtract));  // extract and delete never count
  tasks.push_back(MakeTask(kOpReplace, "a"));
  check();
  tasks.erase(tasks.begin());
  check();
  tasks = {MakeTask(kOpAddOrReplace, "")};
  check();
}

}  // namespace
}  // namespace vestrak
