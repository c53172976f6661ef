// -compress and -decompress: every file that matches a name or mask, in place.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/error.h"
#include "base/ordered_jobs.h"
#include "base/progress.h"
#include "base/thread_pool.h"
#include "codecs/refpack.h"
#include "driver/operations.h"
#include "driver/run_backup.h"
#include "engine/run/backup_package.h"
#include "formats/compressed_file.h"
#include "formats/compressed_file_content.h"
#include "platform/file_system.h"
#include "platform/replacement_file.h"

namespace vestrak {

namespace {

// File content held in memory per thread, each file counted twice (as read and
// as written): a few files of the largest size the codec takes.
constexpr uint64_t kCodecBytesPerThread = 4 * kMaxRefPackInput;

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
  // A run stopped while it replaced a file here left its temporary file beside it.
  if (!names.empty()) platform::RemoveStaleReplacementFiles(directory);
  std::vector<uint64_t> sizes;
  for (const std::string& name : names) sizes.push_back(SizeOrZero(directory + name));
  uint64_t total = 0;
  for (uint64_t size : sizes) total += size;
  ProgressJob progress(total);
  // Many files: each file's new content is computed on the worker threads, and
  // written and reported here in the files' order, so an error stops the run at
  // the same file, with the same files changed, whatever the number of threads.
  // One file or one thread: the plain road alone.
  const unsigned threads = names.size() > 1 ? WorkerThreadCount() : 1;
  OrderedJobs jobs(threads, BytesInFlight(threads, kCodecBytesPerThread));
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    const std::string path = directory + name;
    auto content = std::make_shared<std::optional<std::vector<uint8_t>>>();
    std::function<void()> work;
    if (threads > 1) {
      work = [content, path, compress] {
        *content = compress ? CompressedFileContent(path) : DecompressedFileContent(path);
      };
    }
    jobs.Add(
        std::move(work),
        [&context, &name, path, content, compress, size = sizes[i]] {
          context.Report(MessageKind::kNote, (compress ? "Compressing " : "Decompressing ") + name);
          if (*content) {
            WriteFileContent(path, **content);
          } else if (compress) {
            CompressFile(path);
          } else {
            DecompressFile(path);
          }
          CountProgress(size);
        },
        static_cast<size_t>(std::min(2 * sizes[i], kCodecBytesPerThread)));
  }
  jobs.FinishAll();
  return Outcome::kCompleted;
}

}  // namespace vestrak
