// Builds a run plan (run_plan.h) step by step, with the reports each step makes:
// the script's set-up commands and task lines call it, and so do the
// command-line operations, so that both give the same mounts and the same Tasks
// for the same names. File names are taken as they are given: nothing here
// splits, trims or expands them.
#ifndef VESTRAK_TASKS_PLAN_BUILDER_H_
#define VESTRAK_TASKS_PLAN_BUILDER_H_

#include <cstdint>
#include <string>

#include "base/events.h"
#include "tasks/run_plan.h"
#include "tasks/task_index.h"

namespace vestrak {

// One add, replace or add-or-replace request: the files on disk that pattern
// matches, each stored under name.
struct FileTaskRequest {
  TaskOp op = TaskOp::kReplace;
  // The internal name; one with "*" or "?" means "each file's own name",
  // unescaped ("[slash]" becomes "/", ...).
  std::string name;
  bool compress = false;
  // Full path; "*" and "?" in its last component match files.
  std::string pattern;
  std::string big_id;  // empty: the file system
  int32_t big_number = -1;
};

class PlanBuilder {
 public:
  // Builds into plan (not owned); reports go to sink (not owned; null: none).
  PlanBuilder(RunPlan& plan, MessageSink* sink) : plan_(plan), sink_(sink) {}
  PlanBuilder(const PlanBuilder&) = delete;
  PlanBuilder& operator=(const PlanBuilder&) = delete;

  // The file system in directory (a full path with a trailing separator);
  // a second one reports "FS already mounted" (kWarning) and is ignored.
  void MountFileSystem(const std::string& directory);
  // The archive file (a full path) under big_id; is_new: created when the
  // engine mounts it. Refused with a kWarning: a new one that exists
  // (file + " already exists"), an existing one that does not (file + " not
  // found"), a file or an id mounted earlier.
  void MountBig(const std::string& file, const std::string& big_id, bool is_new);
  // Sets the hashing mode of the tasks that follow; a group mode draws the
  // group's text now. Seeds the random generator from the clock.
  void SetFshHashing(FshHashing mode);

  // One task per file found. Reported (kWarning), each without a task: nothing
  // mounted for it, an unknown big_id ("Invalid ID: "), no file found ("File not
  // found: " + pattern), a name and op given earlier ("Operation for " + name +
  // " was already defined").
  void AddFileTasks(const FileTaskRequest& request);
  // Extracts name (a mask when it holds "*" or "?") into target, a full path.
  void AddExtractTask(const std::string& name, const std::string& target, const std::string& big_id,
                      int32_t big_number);
  // Deletes name (a mask when it holds "*" or "?").
  void AddDeleteTask(const std::string& name, const std::string& big_id, int32_t big_number);
  // Drops every task made so far.
  void DropTasks();

 private:
  void Report(MessageKind kind, const std::string& text) const;
  bool HasBigId(const std::string& big_id) const;
  // A task needs the file system or a BIG named by its big_id; reports when
  // there is neither.
  bool MountedFor(const std::string& big_id) const;

  RunPlan& plan_;
  MessageSink* sink_;
  TaskIndex task_index_;  // duplicate test over plan_.tasks
};

}  // namespace vestrak

#endif  // VESTRAK_TASKS_PLAN_BUILDER_H_
