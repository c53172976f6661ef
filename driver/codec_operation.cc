// -compress and -decompress: every file that matches a name or mask, in place.
#include <memory>
#include <vector>

#include "base/error.h"
#include "base/progress.h"
#include "codecs/refpack.h"
#include "driver/operations.h"
#include "driver/run_backup.h"
#include "engine/backup_package.h"
#include "platform/file_system.h"

namespace vestrak {

namespace {

// Only for the progress display: a file that vanished since the search counts
// nothing here, and its own step decides what happens to it.
uint64_t SizeOrZero(const std::string& path) {
  try {
    return platform::FileSize(path);
  } catch (const Error&) {
    return 0;
  }
}

}  // namespace

Outcome RunCodecOperation(RunContext& context) {
  bool compress = context.Arg(1) == "-compress";
  std::string mask = context.Normalized(2, false);
  std::string directory = platform::DirectoryPart(mask);
  if (mask.empty()) return Outcome::kCompleted;
  const std::vector<std::string> names = platform::FindFiles(mask);
  // A file already in the form asked for stays as it is.
  auto changes = [compress](const std::string& path) { return IsCompressedFile(path) != compress; };
  if (context.options.dry_run) {
    for (const std::string& name : names) {
      const std::string path = directory + name;
      context.Report(MessageKind::kStep,
                     changes(path)
                         ? (compress ? "would compress " : "would decompress ") + path
                         : path + " stays as it is (" +
                               (compress ? "compressed" : "not compressed") + " already)");
    }
    return Outcome::kCompleted;
  }
  if (!context.options.backup_dir.empty()) {
    BackupPackage package(context.options.backup_dir);
    for (const std::string& name : names) {
      if (changes(directory + name)) package.SaveFile(directory + name);
    }
    package.Finish(RunSummary(context));
  }
  std::vector<uint64_t> sizes;
  for (const std::string& name : names) sizes.push_back(SizeOrZero(directory + name));
  uint64_t total = 0;
  for (uint64_t size : sizes) total += size;
  ProgressJob progress(total);
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (compress) {
      context.Report(MessageKind::kNote, "Compressing " + name);
      CompressFile(directory + name);
    } else {
      context.Report(MessageKind::kNote, "Decompressing " + name);
      DecompressFile(directory + name);
    }
    CountProgress(sizes[i]);
  }
  return Outcome::kCompleted;
}

}  // namespace vestrak
