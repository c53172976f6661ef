/*
 * Probes for fifa.fat inside the path first; a folder holding it counts as a file system, and any
 * other existing file counts as an archive.
 */
#include "driver/run_target.h"

#include "platform/file_system.h"

namespace vestrak {

TargetKind ResolveTarget(const std::string& target) {
  if (platform::FileExists(target + "fifa.fat")) return TargetKind::kFileSystem;
  if (platform::FileExists(target)) return TargetKind::kBigArchive;
  return TargetKind::kNothing;
}

}  // namespace vestrak
