/*
 * Sums byte totals for progress: the positive entry sizes of an archive, and the data sizes of
 * tasks that carry data and are not set-aside.
 */
#include "driver/progress_totals.h"

namespace vestrak {

uint64_t StoredBytes(const BigArchive& big) {
  uint64_t total = 0;
  for (const BigEntry& entry : big.entries()) {
    if (entry.size > 0) total += static_cast<uint64_t>(entry.size);
  }
  return total;
}

uint64_t TaskBytes(const TaskList& tasks) {
  uint64_t total = 0;
  for (const Task& task : tasks) {
    if (task.op != TaskOp::kSetAside && task.data) total += task.data->Size();
  }
  return total;
}

}  // namespace vestrak
