// The task list and the BIG mounts that a script collects for the engine.
//
// A task says what is to happen to one internal file: replace, add, add or
// replace, extract or delete. The parser appends tasks in script order and never
// removes or reorders one; the engine fills data and may mark expanded tasks with
// kOpSetAside. A BIG mount names one archive that task lines address by its big_id
// (an empty big_id means the mounted file system).
#ifndef VESTRAK_SCRIPT_TASK_H_
#define VESTRAK_SCRIPT_TASK_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/stream.h"

namespace vestrak {

// Operation codes of Task::op.
constexpr uint8_t kOpReplace = 0;       // "-r"
constexpr uint8_t kOpAdd = 1;           // "-a"
constexpr uint8_t kOpAddOrReplace = 2;  // "-ar"
constexpr uint8_t kOpExtract = 3;       // "-e"
constexpr uint8_t kOpDelete = 4;        // "-del"
constexpr uint8_t kOpSetAside = 10;     // set by the engine for a task it expanded

// A hash text handed to a task is cut to this many characters.
constexpr size_t kTaskHashLength = 15;

struct Task {
  uint8_t op = 0;
  // Internal name. Replace/add: unescaped, no wildcards. Extract/delete: as
  // written, "*" and "?" allowed.
  std::string name;
  // Replace/add: name of the file found on disk; extract: the file to write.
  std::string file_name;
  // Replace/add/extract: full directory of file_name with a trailing separator.
  std::string dir;
  uint8_t compress = 0;                   // 1: store in the compressed format
  uint8_t fsh_mode = 0;                    // the script's hashing mode when the line ran
  std::string fsh_hash;                    // at most kTaskHashLength characters
  int32_t big_number = -1;                 // NN of zdata_NN.big (0..99), -1 when none
  std::string big_id;                      // empty: the file system; else a BigMount's big_id
  std::shared_ptr<vestrak::Stream> data;  // prepared data, set by the engine
};

using TaskList = std::vector<Task>;

struct BigMount {
  std::string file_name;  // full path of the BIG file
  std::string big_id;
  uint8_t is_new = 0;  // 1: the file is created when the engine mounts it
};

using BigMountList = std::vector<BigMount>;

// True when tasks holds a task with this op and exactly this name. Only the
// replace and add codes (0, 1, 2) take part: false for every other op. Linear;
// the parser keeps an index of its own for the same test.
bool HasTask(const TaskList& tasks, const std::string& name, uint8_t op);

// One line describing every field but data, for logs and tests:
// "op=1 name=a.dat file=a.dat dir=/x/ compress=0 fsh=2: big=-1 id="
std::string DescribeTask(const Task& task);

}  // namespace vestrak

#endif  // VESTRAK_SCRIPT_TASK_H_
