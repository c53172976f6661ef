// A hash index over the (op, name) pairs of a task list, so that the duplicate
// test of a task line costs the same for the 20,000th file of a wildcard line as
// for the first. It answers exactly what HasTask answers for the same array.
//
// The index follows the array by its length: tasks appended since the last call
// are indexed on the next call, and an array that became shorter is indexed
// anew. A task whose op or name is edited in place is not seen until the array
// is re-indexed (Reset); the parser only appends.
#ifndef VESTRAK_TASKS_TASK_INDEX_H_
#define VESTRAK_TASKS_TASK_INDEX_H_

#include <cstddef>
#include <string>
#include <unordered_set>

#include "tasks/task.h"

namespace vestrak {

class TaskIndex {
 public:
  // Same result as HasTask(tasks, name, op).
  bool Contains(const TaskList& tasks, const std::string& name, TaskOp op);
  // Forgets everything; the next Contains indexes the whole array.
  void Reset();

 private:
  void CatchUp(const TaskList& tasks);
  static std::string Key(TaskOp op, const std::string& name);

  std::unordered_set<std::string> keys_;
  size_t indexed_ = 0;  // tasks[0, indexed_) are in keys_
};

}  // namespace vestrak

#endif  // VESTRAK_TASKS_TASK_INDEX_H_
