// The shipped program's write points: nothing happens at them. Only these two
// functions live in this file, so that a build which links
// write_points_faults.cc before the platform library gets that file's instead.
#include "platform/write_points.h"

namespace vestrak::platform {

int BeforeDiskChange(DiskChange, std::string_view) { return 0; }

void AfterDiskChange() {}

}  // namespace vestrak::platform
