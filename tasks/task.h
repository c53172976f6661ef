// The task list and the BIG mounts that a script collects for the engine.
//
// A task says what is to happen to one internal file: replace, add, add or
// replace, extract or delete. The parser appends tasks in script order and never
// removes or reorders one; the engine fills data and may mark expanded tasks with
// kOpSetAside. A BIG mount names one archive that task lines address by its big_id
// (an empty big_id means the mounted file system).
#ifndef VESTRAK_TASKS_TASK_H_
#define VESTRAK_TASKS_TASK_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/stream.h"

namespace vestrak {

// What a task does; the values are the codes DescribeTask prints.
enum class TaskOp : uint8_t {
  kReplace = 0,       // "-r"
  kAdd = 1,           // "-a"
  kAddOrReplace = 2,  // "-ar"
  kExtract = 3,       // "-e"
  kDelete = 4,        // "-del"
  kSetAside = 10,     // set by the engine for a task it expanded
};

// How a replaced or added FSH texture gets its hash text (the script's
// fshhashing modes, in their order).
enum class FshHashing : uint8_t {
  kOff = 0,
  kRetrieveOnly = 1,            // the replaced texture's text, none for an add
  kRetrieveAndRandom = 2,       // the replaced texture's text, a random one for an add
  kRandomOnly = 3,              // a random text per task
  kGroupRandomOnly = 4,         // the one text drawn when the mode was set
  kGroupRetrieveAndRandom = 5,  // the replaced texture's text, else the group's text
};

// Modes whose tasks all share one hash text drawn when the mode is set.
inline bool IsGroupMode(FshHashing mode) {
  return mode == FshHashing::kGroupRandomOnly || mode == FshHashing::kGroupRetrieveAndRandom;
}

// A hash text handed to a task is cut to this many characters.
constexpr size_t kTaskHashLength = 15;

struct Task {
  TaskOp op = TaskOp::kReplace;
  // Internal name. Replace/add: unescaped, no wildcards. Extract/delete: as
  // written, "*" and "?" allowed.
  std::string name;
  // Replace/add: name of the file found on disk; extract: the file to write.
  std::string file_name;
  // Replace/add/extract: full directory of file_name with a trailing separator.
  std::string dir;
  bool compress = false;                   // store in the compressed format
  FshHashing fsh_mode = FshHashing::kOff;  // the script's hashing mode when the line ran
  std::string fsh_hash;                    // at most kTaskHashLength characters
  int32_t big_number = -1;                 // NN of zdata_NN.big (0..99), -1 when none
  std::string big_id;                      // empty: the file system; else a BigMount's big_id
  std::shared_ptr<vestrak::Stream> data;   // prepared data, set by the engine
  // Set by the engine when data is an FSH it built from the task's .png file.
  bool texture_from_png = false;
};

using TaskList = std::vector<Task>;

struct BigMount {
  std::string file_name;  // full path of the BIG file
  std::string big_id;
  bool is_new = false;  // the file is created when the engine mounts it
};

using BigMountList = std::vector<BigMount>;

// True when tasks holds a task with this op and exactly this name. Only
// kReplace, kAdd and kAddOrReplace take part: false for every other op. Linear;
// the parser keeps an index of its own for the same test.
bool HasTask(const TaskList& tasks, const std::string& name, TaskOp op);

// One line describing every field but data, for logs and tests:
// "op=1 name=a.dat file=a.dat dir=/x/ compress=0 fsh=2: big=-1 id="
std::string DescribeTask(const Task& task);

}  // namespace vestrak

#endif  // VESTRAK_TASKS_TASK_H_
