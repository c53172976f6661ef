// The byte totals that long jobs announce to the progress display (progress.h).
#ifndef VESTRAK_DRIVER_PROGRESS_TOTALS_H_
#define VESTRAK_DRIVER_PROGRESS_TOTALS_H_

#include <cstdint>

#include "formats/big_archive.h"
#include "tasks/task.h"

namespace vestrak {

// The stored sizes of the archive's entries: what unpacking or rebuilding it moves.
uint64_t StoredBytes(const BigArchive& big);

// The prepared data of the tasks that will be applied.
uint64_t TaskBytes(const TaskList& tasks);

}  // namespace vestrak

#endif  // VESTRAK_DRIVER_PROGRESS_TOTALS_H_
