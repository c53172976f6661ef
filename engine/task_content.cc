// PrepareTasks, second half: opening the source files, stamping FSH hash texts
// and compressing, always on temporary copies so the user's files stay unchanged.
#include <exception>

#include "base/error.h"
#include "codecs/refpack.h"
#include "codecs/texture_hash.h"
#include "engine/file_system_engine.h"
#include "platform/mask.h"

namespace vestrak {

namespace {

// Only replacing and adding tasks whose source was opened carry bytes to hash or compress; a task
// LoadSources set aside fails the op check.
bool CarriesData(const Task& task) {
  return (task.op == TaskOp::kReplace || task.op == TaskOp::kAdd) && task.data != nullptr;
}

}  // namespace

void FileSystemEngine::LoadSources() {
  auto load = [this](TaskList& list) {
    for (Task& task : list) {
      // Relies on the order of TaskOp: no op after kAddOrReplace has a source file to open.
      if (task.op > TaskOp::kAddOrReplace) continue;
      Report(MessageKind::kNote, "Loading " + task.file_name);
      try {
        // Pooled: thousands of tasks must not hold thousands of descriptors.
        task.data = pool_.Open(task.dir + task.file_name, platform::OpenMode::kRead,
                               platform::Share::kShared, platform::OpenMode::kRead);
      } catch (const std::exception& e) {
        Report(MessageKind::kWarning, "Loading " + task.file_name + " failed: " + e.what());
        // A source that will not open sets only its own task aside; the other tasks go on loading.
        task.op = TaskOp::kSetAside;
      }
    }
  };
  for (TaskList& list : fs_tasks_) load(list);
  for (TaskList& list : mounted_tasks_) load(list);
}

void FileSystemEngine::HashTextures() {
  for (size_t slot = 0; slot < fs_tasks_.size(); ++slot) {
    // fs_archives_ runs parallel to fs_tasks_; a null archive gives existing = -1, so nothing is
    // retrieved from it.
    BigArchive* archive = fs_archives_[slot].get();
    TaskList& list = fs_tasks_[slot];
    for (size_t index = 0; index < list.size(); ++index) {
      Task& task = list[index];
      if (!CarriesData(task)) continue;
      const bool texture = task.texture_from_png || platform::MatchesMask(task.file_name, "*.fsh");
      if (task.fsh_mode != FshHashing::kOff && texture) {
        const int existing = archive ? archive->FindEntry(task.name) : -1;
        // Called only when existing >= 0, which also means archive is not null.
        auto retrieve = [&]() -> std::string {
          archive->SeekEntry(existing);
          FshTexture texture;
          try {
            texture.ReadHashes(*archive->stream());
          } catch (const Error& e) {
            throw Error(archive->file_name() + ": " + task.name + ": " + e.what());
          }
          // The first hash text of the archive's entry, or empty when it has none.
          std::string text = texture.hashes().empty() ? std::string() : texture.hashes()[0];
          Report(MessageKind::kNote, task.name + ": hash retrieved " + text);
          return text;
        };
        std::string text;
        // kRetrieveOnly with no entry in the archive leaves text empty, so the task is not
        // stamped; both group modes fall back on the text task.fsh_hash already holds.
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
        // Cut to kTaskHashLength, so only the front of a longer retrieved text is used.
        task.fsh_hash = text.substr(0, kTaskHashLength);
      }
      // Outside the mode check: a task whose hash text was set before this point is stamped even
      // when hashing is off or the file is not a texture.
      if (!task.fsh_hash.empty())
        StampTexture(task, static_cast<int>(slot), static_cast<int>(index));
    }
  }
}

void FileSystemEngine::StampTexture(Task& task, int list, int index) {
  Report(MessageKind::kNote, task.file_name + " hashing: " + task.fsh_hash);
  // The copy replaces task.data, so CompressTasks later finds the stamped bytes in it rather than
  // the user's file.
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
    // The task keeps its unstamped copy and stays in the run; only a warning is given.
    return;
  }
  // A non-empty result is the reason stamping failed, reported the same way.
  std::string failure = texture.StampHash(task.fsh_hash);
  if (!failure.empty())
    Report(MessageKind::kWarning, "Error hashing " + task.file_name + ": " + failure);
}

void FileSystemEngine::CompressTasks() {
  // Only FS tasks are hashed, so fs_side tells which lists may already hold an "fsh" copy.
  auto compress = [this](TaskList& list, int list_index, const char* prefix, bool fs_side) {
    for (size_t index = 0; index < list.size(); ++index) {
      Task& task = list[index];
      if (!task.compress || !CarriesData(task)) continue;
      Report(MessageKind::kStep, task.file_name);
      // An FS task with a hash text already works on its "fsh" copy.
      if (!fs_side || task.fsh_hash.empty()) {
        task.data =
            MakeTempCopy(prefix, list_index, task.file_name, *task.data, static_cast<int>(index));
        if (!task.data) {
          task.op = TaskOp::kSetAside;
          continue;
        }
      }
      try {
        // Compressed in place, on the temporary copy only.
        CompressStream(*task.data);
      } catch (const Error& e) {
        // Unlike a copy that cannot be made, a compression failure stops the whole run, naming the
        // file's path; only Error is caught here.
        throw Error("Error compressing " + task.dir + task.file_name + ": " + e.what());
      }
    }
  };
  for (size_t slot = 0; slot < fs_tasks_.size(); ++slot) {
    compress(fs_tasks_[slot], static_cast<int>(slot), "fsc", true);
  }
  for (size_t big = 0; big < mounted_tasks_.size(); ++big) {
    compress(mounted_tasks_[big], static_cast<int>(big), "bc", false);
  }
}

}  // namespace vestrak
