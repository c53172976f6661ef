/*
 * Linear duplicate test and one-line dump for tasks; TaskIndex answers the same test with a hash
 * set.
 */
#include "tasks/task.h"

namespace vestrak {

namespace {

// Relies on enum order: only values 0 to 2 qualify, so extract, delete and kSetAside never count.
bool TakesPartInDuplicateTest(TaskOp op) { return op <= TaskOp::kAddOrReplace; }

}  // namespace

bool HasTask(const TaskList& tasks, const std::string& name, TaskOp op) {
  if (!TakesPartInDuplicateTest(op)) return false;
  for (const Task& task : tasks) {
    if (task.op == op && task.name == name) return true;
  }
  return false;
}

std::string DescribeTask(const Task& task) {
  // An empty fsh_hash leaves nothing after the colon, as in "fsh=2:".
  return "op=" + std::to_string(static_cast<int>(task.op)) + " name=" + task.name +
         " file=" + task.file_name + " dir=" + task.dir +
         " compress=" + std::to_string(task.compress ? 1 : 0) +
         " fsh=" + std::to_string(static_cast<int>(task.fsh_mode)) + ":" + task.fsh_hash +
         " big=" + std::to_string(task.big_number) + " id=" + task.big_id;
}

}  // namespace vestrak
