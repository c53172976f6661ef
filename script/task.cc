/*
 * Implements the linear duplicate test over the task list and the one-line task description used
 * in logs and tests.
 */
#include "script/task.h"

namespace vestrak {

namespace {

// Relies on the replace and add codes being 0 to 2, below every other code.
bool TakesPartInDuplicateTest(uint8_t op) { return op <= kOpAddOrReplace; }

}  // namespace

bool HasTask(const TTaskArray& tasks, const std::string& name, uint8_t op) {
  if (!TakesPartInDuplicateTest(op)) return false;
  for (const TTask& task : tasks) {
    if (task.Op == op && task.Name == name) return true;
  }
  return false;
}

std::string DescribeTask(const TTask& task) {
  return "op=" + std::to_string(task.Op) + " name=" + task.Name + " file=" + task.FileName +
         " dir=" + task.Dir + " compress=" + std::to_string(task.Compress) +
         " fsh=" + std::to_string(task.FshMode) + ":" + task.FshHash +
         " big=" + std::to_string(task.BigNumber) + " id=" + task.BigID;
}

}  // namespace vestrak
