// PrepareTasks, between loading and hashing: a task that replaces an FSH entry
// of the file system with a .png file stores the entry's FSH with the PNG
// imported, so one task line puts an edited texture into the game. The hash
// text and compression stages then treat it as any replaced texture.
#include <cstring>
#include <exception>

#include "engine/run/file_system_engine.h"
#include "engine/textures/texture_import.h"
#include "engine/textures/texture_source.h"
#include "platform/mask.h"

namespace vestrak {

void FileSystemEngine::ConvertPngTextures() {
  for (size_t slot = 0; slot < fs_tasks_.size(); ++slot) {
    BigArchive* archive = fs_archives_[slot].get();
    TaskList& list = fs_tasks_[slot];
    for (size_t index = 0; index < list.size(); ++index) {
      Task& task = list[index];
      if (task.op != TaskOp::kReplace || !task.data || !archive ||
          !platform::MatchesMask(task.file_name, "*.png"))
        continue;
      const int existing = archive->FindEntry(task.name);
      if (existing < 0 || !archive->IsEntryInsideFile(existing)) continue;
      archive->SeekEntry(existing);
      std::vector<uint8_t> stored(static_cast<uint32_t>(archive->entries()[existing].size));
      archive->stream()->ReadExact(stored.data(), stored.size());
      const bool compressed = stored.size() >= 2 && stored[0] == 0x10 && stored[1] == 0xFB;
      std::string image;
      MemoryStream converted;
      try {
        std::vector<uint8_t> fsh;
        // An entry that is no FSH takes the PNG file as it is, as before.
        if (!UnpackFsh(std::move(stored), archive->file_name() + ": " + task.name, fsh)) continue;
        task.data->Seek(0);
        converted.data() = ImportPngIntoFsh(fsh, task.data->ReadAll(), task.file_name, &image);
      } catch (const std::exception& e) {
        Report(MessageKind::kWarning,
               "Error importing " + task.file_name + " into " + task.name + ": " + e.what());
        task.op = TaskOp::kSetAside;
        continue;
      }
      Report(MessageKind::kNote,
             task.file_name + " imported into image \"" + image + "\" of " + task.name);
      task.data = MakeTempCopy("fsh", static_cast<int>(slot), task.file_name, converted,
                               static_cast<int>(index));
      if (!task.data) {
        task.op = TaskOp::kSetAside;
        continue;
      }
      task.texture_from_png = true;
      // The game reads the entry as it was stored: compressed stays compressed.
      if (compressed) task.compress = true;
    }
  }
}

}  // namespace vestrak
