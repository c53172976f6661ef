// PrepareTasks, second half: opening the source files, stamping FSH hash texts
// and compressing, always on temporary copies so the user's files stay unchanged.
#include <exception>

#include "base/error.h"
#include "codecs/refpack.h"
#include "codecs/texture_hash.h"
#include "engine/vkr.h"
#include "platform/mask.h"

namespace vestrak {

namespace {

// FSH hashing modes (TTask::FshMode).
enum FshMode : uint8_t {
  kFshOff = 0,
  kFshRetrieveOnly = 1,
  kFshRetrieveAndRandom = 2,
  kFshRandomOnly = 3,
  // The group modes take the hash text already in task.FshHash instead of drawing a new one, so
  // tasks given the same text share it.
  kFshGroupRandomOnly = 4,
  kFshGroupRetrieveAndRandom = 5,
};

// Only replace and add tasks with a loaded stream have bytes to hash or compress.
bool CarriesData(const TTask& task) {
  return (task.Op == kOpReplace || task.Op == kOpAdd) && task.Data != nullptr;
}

}  // namespace

void TVKR::LoadSources() {
  auto load = [this](TTaskArray& list) {
    for (TTask& task : list) {
      // Ops ordered after kOpAddOrReplace read no source file.
      if (task.Op > kOpAddOrReplace) continue;
      Report(kNote, "Loading " + task.FileName);
      try {
        // Pooled: thousands of tasks must not hold thousands of descriptors.
        task.Data = pool_.Open(task.Dir + task.FileName, platform::OpenMode::kRead,
                               platform::Share::kShared, platform::OpenMode::kRead);
      } catch (const std::exception& e) {
        Report(kWarning, "Loading " + task.FileName + " failed: " + e.what());
        // A failed load becomes kOpSetAside with no Data, so later steps skip it and
        // ApplyToArchive neither replaces nor deletes the entry.
        task.Op = kOpSetAside;
      }
    }
  };
  for (TTaskArray& list : FsTasks) load(list);
  for (TTaskArray& list : MountedTasks) load(list);
}

void TVKR::HashTextures() {
  for (size_t slot = 0; slot < FsTasks.size(); ++slot) {
    TfifaBIG* archive = FsArchives[slot].get();
    TTaskArray& list = FsTasks[slot];
    for (size_t index = 0; index < list.size(); ++index) {
      TTask& task = list[index];
      if (!CarriesData(task)) continue;
      if (task.FshMode != kFshOff && platform::MatchesMask(task.FileName, "*.fsh")) {
        // A hash can be retrieved only from an entry of that name in an opened archive; otherwise
        // existing is -1.
        const int existing = archive ? archive->FindEntry(task.Name) : -1;
        auto retrieve = [&]() -> std::string {
          archive->SeekEntry(existing);
          TfifaTexture texture;
          try {
            texture.ReadHashes(*archive->Stream);
          } catch (const Error& e) {
            throw Error(archive->FileName + ": " + task.Name + ": " + e.what());
          }
          // Takes the first hash text of the stored texture, or an empty text when it has none.
          std::string text = texture.Hashes.empty() ? std::string() : texture.Hashes[0];
          Report(kNote, task.Name + ": hash retrieved " + text);
          return text;
        };
        std::string text;
        switch (task.FshMode) {
          case kFshRetrieveOnly:
            if (existing >= 0) text = retrieve();
            break;
          case kFshRetrieveAndRandom:
            text = existing >= 0 ? retrieve() : NewHashText();
            break;
          case kFshRandomOnly:
            text = NewHashText();
            break;
          case kFshGroupRandomOnly:
            text = task.FshHash;
            break;
          case kFshGroupRetrieveAndRandom:
            text = existing >= 0 ? retrieve() : task.FshHash;
            break;
          default:
            break;
        }
        // An empty text stamps nothing. Example: retrieve-only with existing -1 leaves text "", so
        // the test below is false.
        task.FshHash = text.substr(0, kTaskHashLength);
      }
      // This is also reached when FshMode is off or the file is not *.fsh, so a hash text set
      // earlier is still stamped.
      if (!task.FshHash.empty())
        StampTexture(task, static_cast<int>(slot), static_cast<int>(index));
    }
  }
}

void TVKR::StampTexture(TTask& task, int list, int index) {
  Report(kNote, task.FileName + " hashing: " + task.FshHash);
  // The stamp goes into an "fsh" temporary copy, never into the source file; a failed copy sets
  // the task aside.
  task.Data = MakeTempCopy("fsh", list, task.FileName, *task.Data, index);
  if (!task.Data) {
    task.Op = kOpSetAside;
    return;
  }
  TfifaTexture texture;
  try {
    texture.ReadHashes(*task.Data);
  } catch (const std::exception& e) {
    Report(kWarning, "Error hashing " + task.FileName + ": " + e.what());
    // When the hashes cannot be read, the task keeps the unstamped copy, which is still applied.
    return;
  }
  std::string failure = texture.StampHash(task.FshHash);
  if (!failure.empty()) Report(kWarning, "Error hashing " + task.FileName + ": " + failure);
}

void TVKR::CompressTasks() {
  auto compress = [this](TTaskArray& list, int list_index, const char* prefix, bool fsSide) {
    for (size_t index = 0; index < list.size(); ++index) {
      TTask& task = list[index];
      if (!task.Compress || !CarriesData(task)) continue;
      Report(kStep, task.FileName);
      // An FS task with a hash text already works on its "fsh" copy.
      if (!fsSide || task.FshHash.empty()) {
        task.Data =
            MakeTempCopy(prefix, list_index, task.FileName, *task.Data, static_cast<int>(index));
        if (!task.Data) {
          task.Op = kOpSetAside;
          continue;
        }
      }
      try {
        // task.Data is by now a temporary copy, so the user's file stays unchanged. A failure
        // aborts the whole preparation, naming the source path.
        CompressStream(*task.Data);
      } catch (const Error& e) {
        throw Error("Error compressing " + task.Dir + task.FileName + ": " + e.what());
      }
    }
  };
  for (size_t slot = 0; slot < FsTasks.size(); ++slot) {
    // The two sides pass different prefixes to MakeTempCopy, and the list and task index are
    // passed with them.
    compress(FsTasks[slot], static_cast<int>(slot), "fsc", true);
  }
  for (size_t big = 0; big < MountedTasks.size(); ++big) {
    compress(MountedTasks[big], static_cast<int>(big), "bc", false);
  }
}

}  // namespace vestrak
