/*
 * Holds op-prefixed names in a hash set, filled lazily from the task list whenever Contains is
 * called.
 */
#include "tasks/task_index.h"

namespace vestrak {

bool TaskIndex::Contains(const TaskList& tasks, const std::string& name, TaskOp op) {
  if (op > TaskOp::kAddOrReplace) return false;
  CatchUp(tasks);
  return keys_.count(Key(op, name)) != 0;
}

void TaskIndex::Reset() {
  keys_.clear();
  indexed_ = 0;
}

void TaskIndex::CatchUp(const TaskList& tasks) {
  // A shorter list means tasks were dropped, so everything is indexed anew.
  if (tasks.size() < indexed_) Reset();
  for (; indexed_ < tasks.size(); ++indexed_) {
    const Task& task = tasks[indexed_];
    if (task.op <= TaskOp::kAddOrReplace) keys_.insert(Key(task.op, task.name));
  }
}

std::string TaskIndex::Key(TaskOp op, const std::string& name) {
  // The op byte keeps "a.dat" under kAdd and kReplace as distinct keys.
  std::string key(1, static_cast<char>(op));
  key += name;
  return key;
}

}  // namespace vestrak
