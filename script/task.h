// The task list and the BIG mounts that a script collects for the engine.
//
// A task says what is to happen to one internal file: replace, add, add or
// replace, extract or delete. The parser appends tasks in script order and never
// removes or reorders one; the engine fills Data and may mark expanded tasks with
// kOpSetAside. A BIG mount names one archive that task lines address by its BigID
// (an empty BigID means the mounted file system).
#ifndef VESTRAK_SCRIPT_TASK_H_
#define VESTRAK_SCRIPT_TASK_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/stream.h"

namespace vestrak {

// Operation codes of TTask::Op.
constexpr uint8_t kOpReplace = 0;       // "-r"
constexpr uint8_t kOpAdd = 1;           // "-a"
constexpr uint8_t kOpAddOrReplace = 2;  // "-ar"
constexpr uint8_t kOpExtract = 3;       // "-e"
constexpr uint8_t kOpDelete = 4;        // "-del"
constexpr uint8_t kOpSetAside = 10;     // set by the engine for a task it expanded

// A hash text handed to a task is cut to this many characters.
constexpr size_t kTaskHashLength = 15;

struct TTask {
  uint8_t Op = 0;
  // Internal name. Replace/add: unescaped, no wildcards. Extract/delete: as
  // written, "*" and "?" allowed.
  std::string Name;
  // Replace/add: name of the file found on disk; extract: the file to write.
  std::string FileName;
  // Replace/add/extract: full directory of FileName with a trailing separator.
  std::string Dir;
  uint8_t Compress = 0;                   // 1: store in the compressed format
  uint8_t FshMode = 0;                    // the script's hashing mode when the line ran
  std::string FshHash;                    // at most kTaskHashLength characters
  int32_t BigNumber = -1;                 // NN of zdata_NN.big (0..99), -1 when none
  std::string BigID;                      // empty: the file system; else a TBigMount's BigID
  std::shared_ptr<vestrak::Stream> Data;  // prepared data, set by the engine
};

using TTaskArray = std::vector<TTask>;

struct TBigMount {
  std::string FileName;  // full path of the BIG file
  std::string BigID;
  uint8_t IsNew = 0;  // 1: the file is created when the engine mounts it
};

using TBigMountArray = std::vector<TBigMount>;

// True when tasks holds a task with this Op and exactly this Name. Only the
// replace and add codes (0, 1, 2) take part: false for every other op. Linear;
// the parser keeps an index of its own for the same test.
bool HasTask(const TTaskArray& tasks, const std::string& name, uint8_t op);

// One line describing every field but Data, for logs and tests:
// "op=1 name=a.dat file=a.dat dir=/x/ compress=0 fsh=2: big=-1 id="
std::string DescribeTask(const TTask& task);

}  // namespace vestrak

#endif  // VESTRAK_SCRIPT_TASK_H_
