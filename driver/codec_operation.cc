// -compress and -decompress: every file that matches a name or mask, in place.
#include <memory>
#include <vector>

#include "codecs/refpack.h"
#include "driver/operations.h"
#include "driver/run_backup.h"
#include "engine/backup_package.h"
#include "platform/file_system.h"

namespace vestrak {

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
  for (const std::string& name : names) {
    if (compress) {
      context.Report(MessageKind::kNote, "Compressing " + name);
      CompressFile(directory + name);
    } else {
      context.Report(MessageKind::kNote, "Decompressing " + name);
      DecompressFile(directory + name);
    }
  }
  return Outcome::kCompleted;
}

}  // namespace vestrak
