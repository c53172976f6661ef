// PrepareTasks, second half: opening the source files, stamping FSH hash texts
// and compressing, always on temporary copies so the user's files stay unchanged.
// Compression runs on every thread the run may use; the copies, the writes and
// the reports stay on the run's thread, in task order, so a run says and leaves
// the same whatever the number of threads.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/ordered_jobs.h"
#include "base/thread_pool.h"
#include "codecs/refpack.h"
#include "engine/run/file_system_engine.h"
#include "image/texture_hash.h"
#include "platform/mask.h"

namespace vestrak {

namespace {

bool CarriesData(const Task& task) {
  return (task.op == TaskOp::kReplace || task.op == TaskOp::kAdd) && task.data != nullptr;
}

// Task content held for compression per thread, each file counted twice (its
// content and its compressed form): a few files of the largest size there is.
constexpr size_t kCompressionBytesPerThread = 4 * kMaxRefPackInput;

// A task's content on its way through the worker threads: read on the run's
// thread, compressed on a worker, written to the task's copy in task order.
// Either stays empty when that step cannot be done ahead; the finish step then
// takes the plain road (copy, CompressStream), which reports as always.
struct TaskContent {
  std::optional<std::vector<uint8_t>> input;
  std::optional<std::vector<uint8_t>> packed;
};

// The whole content, or nothing when it is too large to compress or cannot be read.
std::optional<std::vector<uint8_t>> ReadForCompression(Stream& stream) {
  try {
    if (stream.Size() > kMaxRefPackInput) return std::nullopt;
    return stream.ReadAll();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The compressed form of a stream's whole content, for a task whose content
// could not be compressed ahead; raises as CompressStream does for content
// too large to compress.
std::vector<uint8_t> PackedContent(Stream& stream) {
  const uint64_t size = stream.Size();
  if (size > kMaxRefPackInput) {
    throw Error("too large to compress (" + std::to_string(size) +
                " bytes; compressed data holds at most 16777215)");
  }
  const std::vector<uint8_t> data = stream.ReadAll();
  return RefPackCompress(data.data(), data.size());
}

// What CompressStream leaves in a stream, from compressed data.
void ReplaceContent(Stream& stream, const std::vector<uint8_t>& packed) {
  stream.SetSize(0);
  stream.Seek(0);
  stream.Write(packed.data(), packed.size());
  stream.SetSize(packed.size());
}

}  // namespace

void FileSystemEngine::LoadSources() {
  auto load = [this](TaskList& list) {
    for (Task& task : list) {
      if (task.op > TaskOp::kAddOrReplace) continue;
      Report(MessageKind::kNote, "Loading " + task.file_name);
      try {
        // Pooled: thousands of tasks must not hold thousands of descriptors.
        task.data = pool_.Open(task.dir + task.file_name, platform::OpenMode::kRead,
                               platform::Share::kShared, platform::OpenMode::kRead);
      } catch (const std::exception& e) {
        Report(MessageKind::kWarning, "Loading " + task.file_name + " failed: " + e.what());
        task.op = TaskOp::kSetAside;
      }
    }
  };
  for (TaskList& list : fs_tasks_) load(list);
  for (TaskList& list : mounted_tasks_) load(list);
}

void FileSystemEngine::HashTextures() {
  for (size_t slot = 0; slot < fs_tasks_.size(); ++slot) {
    BigArchive* archive = fs_archives_[slot].get();
    TaskList& list = fs_tasks_[slot];
    for (size_t index = 0; index < list.size(); ++index) {
      Task& task = list[index];
      if (!CarriesData(task)) continue;
      const bool texture = task.texture_from_png || platform::MatchesMask(task.file_name, "*.fsh");
      if (task.fsh_mode != FshHashing::kOff && texture) {
        const int existing = archive ? archive->FindEntry(task.name) : -1;
        std::optional<std::string> text = HashTextFor(task, archive, existing);
        if (!text) {
          task.op = TaskOp::kSetAside;
          continue;
        }
        task.fsh_hash = text->substr(0, kTaskHashLength);
      }
      if (!task.fsh_hash.empty())
        StampTexture(task, static_cast<int>(slot), static_cast<int>(index));
    }
  }
}

std::optional<std::string> FileSystemEngine::HashTextFor(const Task& task, BigArchive* archive,
                                                         int existing) {
  // The hash text of the entry being replaced. An entry that is no FSH texture
  // (or a damaged one) has none to give: the task, not the run, fails, as when
  // its name is not there.
  auto retrieve = [&]() -> std::optional<std::string> {
    archive->SeekEntry(existing);
    FshTexture texture;
    try {
      texture.ReadHashes(*archive->stream());
    } catch (const Error& e) {
      Report(MessageKind::kWarning,
             "Error replacing " + task.name + " by " + task.file_name +
                 ": its hash text cannot be taken over (" + archive->file_name() + ": " + e.what() +
                 "); task skipped: replace it with fshhashing off or random_only");
      return std::nullopt;
    }
    std::string text = texture.hashes().empty() ? std::string() : texture.hashes()[0];
    Report(MessageKind::kNote, task.name + ": hash retrieved " + text);
    return text;
  };
  switch (task.fsh_mode) {
    case FshHashing::kRetrieveOnly:
      return existing >= 0 ? retrieve() : std::string();
    case FshHashing::kRetrieveAndRandom:
      return existing >= 0 ? retrieve() : NewHashText();
    case FshHashing::kRandomOnly:
      return NewHashText();
    case FshHashing::kGroupRandomOnly:
      return task.fsh_hash;
    case FshHashing::kGroupRetrieveAndRandom:
      return existing >= 0 ? retrieve() : task.fsh_hash;
    default:
      return std::string();
  }
}

void FileSystemEngine::StampTexture(Task& task, int list, int index) {
  Report(MessageKind::kNote, task.file_name + " hashing: " + task.fsh_hash);
  task.data = MakeTempCopy("fsh", list, task.file_name, *task.data, index);
  FshTexture texture;
  try {
    texture.ReadHashes(*task.data);
  } catch (const std::exception& e) {
    Report(MessageKind::kWarning, "Error hashing " + task.file_name + ": " + e.what());
    return;
  }
  std::string failure = texture.StampHash(task.fsh_hash);
  if (!failure.empty())
    Report(MessageKind::kWarning, "Error hashing " + task.file_name + ": " + failure);
}

void FileSystemEngine::CompressTasks() {
  const unsigned threads = WorkerThreadCount();
  OrderedJobs jobs(threads, BytesInFlight(threads, kCompressionBytesPerThread));
  auto compress = [this, &jobs](TaskList& list, int list_index, const char* prefix, bool fs_side) {
    for (size_t index = 0; index < list.size(); ++index) {
      Task& task = list[index];
      if (!task.compress || !CarriesData(task)) continue;
      // Read here: the pooled streams belong to this thread.
      auto content = std::make_shared<TaskContent>();
      content->input = ReadForCompression(*task.data);
      std::function<void()> work;
      if (content->input) {
        work = [content] {
          try {
            content->packed = RefPackCompress(content->input->data(), content->input->size());
          } catch (const std::exception&) {
            // Left to the plain road in the finish step, which reports it as usual.
          }
        };
      }
      const size_t cost = content->input ? 2 * content->input->size() : 0;
      jobs.Add(
          std::move(work),
          [this, &task, list_index, prefix, fs_side, index, content] {
            Report(MessageKind::kStep, task.file_name);
            // An FS task with a hash text already works on its "fsh" copy.
            if (!fs_side || task.fsh_hash.empty()) {
              if (content->input) {
                MemoryStream source(std::move(*content->input));
                task.data = MakeTempCopy(prefix, list_index, task.file_name, source,
                                         static_cast<int>(index));
              } else {
                task.data = MakeTempCopy(prefix, list_index, task.file_name, *task.data,
                                         static_cast<int>(index));
              }
            }
            std::vector<uint8_t> packed;
            try {
              packed = content->packed ? std::move(*content->packed) : PackedContent(*task.data);
            } catch (const Error& e) {
              throw Error("Error compressing " + task.dir + task.file_name + ": " + e.what());
            }
            try {
              ReplaceContent(*task.data, packed);
            } catch (const std::exception& e) {
              // The copy is the run's own file: a full disk here is no fault of
              // the mod, and going on without the task would install it in part.
              throw FatalError("Error writing the compressed copy of " + task.dir + task.file_name +
                               ": " + e.what() +
                               "; nothing was changed: make room in the working directory "
                               "and run again");
            }
          },
          cost);
    }
  };
  for (size_t slot = 0; slot < fs_tasks_.size(); ++slot) {
    compress(fs_tasks_[slot], static_cast<int>(slot), "fsc", true);
  }
  for (size_t big = 0; big < mounted_tasks_.size(); ++big) {
    compress(mounted_tasks_[big], static_cast<int>(big), "bc", false);
  }
  jobs.FinishAll();
}

}  // namespace vestrak
