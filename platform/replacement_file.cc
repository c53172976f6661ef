// The parts of ReplacementFile that are the same on every platform, and
// WriteFileAtomically, which is one ReplacementFile.
#include "platform/replacement_file.h"

#include <cstdio>

#include "platform/file_system.h"
#include "platform/system.h"

namespace vestrak::platform {

std::string UniqueFileName(std::string_view stem) {
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "-%016llx.tmp",
                static_cast<unsigned long long>(SystemRandom64()));
  return std::string(stem) + suffix;
}

ReplacementFile::~ReplacementFile() { Discard(); }

int RemoveStaleReplacementFiles(const std::string& dir) {
  std::string folder = dir;
  if (!folder.empty() && !IsSeparator(folder.back())) folder += kSeparator;
  const std::string mask = std::string(kReplacementFileStem) + "-" + std::string(16, '?') + ".tmp";
  int removed = 0;
  // TryDeleteFile refuses a file that a live run holds, which is all that
  // tells its file apart from a dead run's.
  for (const std::string& name : FindFiles(folder + mask)) {
    if (TryDeleteFile(folder + name)) ++removed;
  }
  return removed;
}

void WriteFileAtomically(const std::string& path, const void* data, size_t size) {
  ReplacementFile replacement(path, "write");
  replacement.file().Write(data, size);
  replacement.Commit();
}

}  // namespace vestrak::platform
