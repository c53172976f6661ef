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
#include <vector>

#include "base/error.h"
#include "base/ordered_jobs.h"
#include "base/thread_pool.h"
#include "codecs/refpack.h"
#include "codecs/texture_hash.h"
#include "engine/file_system_engine.h"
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

// What CompressStream leaves in a stream, from data compressed ahead.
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
        auto retrieve = [&]() -> std::string {
          archive->SeekEntry(existing);
          FshTexture texture;
          try {
            texture.ReadHashes(*archive->stream());
          } catch (const Error& e) {
            throw Error(archive->file_name() + ": " + task.name + ": " + e.what());
          }
          std::string text = texture.hashes().empty() ? std::string() : texture.hashes()[0];
          Report(MessageKind::kNote, task.name + ": hash retrieved " + text);
          return text;
        };
        std::string text;
        switch (task.fsh_mode) {
          case FshHashing::kRetrieveOnly:
            if (existing >= 0) text = retrieve();
            break;
          case FshHashing::kRetrieveAndRandom:
            text = existing >= 0 ? retrieve() : NewHashText();
            break;
          case FshHashing::kRandomOnly:
            text = NewHashText();
            break;
          case FshHashing::kGroupRandomOnly:
            text = task.fsh_hash;
            break;
          case FshHashing::kGroupRetrieveAndRandom:
            text = existing >= 0 ? retrieve() : task.fsh_hash;
            break;
          default:
            break;
        }
        task.fsh_hash = text.substr(0, kTaskHashLength);
      }
      if (!task.fsh_hash.empty())
        StampTexture(task, static_cast<int>(slot), static_cast<int>(index));
    }
  }
}

void FileSystemEngine::StampTexture(Task& task, int list, int index) {
  Report(MessageKind::kNote, task.file_name + " hashing: " + task.fsh_hash);
  task.data = MakeTempCopy("fsh", list, task.file_name, *task.data, index);
  if (!task.data) {
    task.op = TaskOp::kSetAside;
    return;
  }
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
              if (!task.data) {
                task.op = TaskOp::kSetAside;
                return;
              }
            }
            try {
              if (content->packed) {
                ReplaceContent(*task.data, *content->packed);
              } else {
                CompressStream(*task.data);
              }
            } catch (const Error& e) {
              throw Error("Error compressing " + task.dir + task.file_name + ": " + e.what());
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
