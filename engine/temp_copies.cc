// Temporary copies of task data: the copies that hashing and compression change,
// so the user's own files are never written.
#include <exception>

#include "base/error.h"
#include "engine/file_system_engine.h"
#include "platform/file_system.h"
#include "platform/replacement_file.h"

namespace vestrak {

std::shared_ptr<Stream> FileSystemEngine::MakeTempCopy(const std::string& prefix, int list_index,
                                           const std::string& file_name, Stream& source,
                                           int task_index) {
  Report(MessageKind::kNote, "Creating temporary file for " + file_name);
  // The random part keeps runs that share the working directory apart; the
  // create fails rather than take over a file that exists.
  std::string name;
  std::shared_ptr<Stream> copy;
  try {
    name = platform::UniqueFileName("~" + prefix + std::to_string(list_index) + "_" +
                                    std::to_string(task_index));
    copy = pool_.Open(name, platform::OpenMode::kCreateNew, platform::Share::kExclusive,
                      platform::OpenMode::kReadWrite);
  } catch (const std::exception& e) {
    Report(MessageKind::kWarning, std::string("Error creating temporary file: ") + e.what());
    return nullptr;
  }
  temp_files_.push_back(name);
  try {
    source.Seek(0);
    CopyStream(source, *copy, source.Size());
  } catch (const std::exception& e) {
    // A full disk or a source that vanished: the task is set aside by the caller;
    // the partial copy is deleted with the others.
    Report(MessageKind::kWarning, std::string("Error creating temporary file: ") + e.what());
    return nullptr;
  }
  copy->Seek(0);
  return copy;
}

void FileSystemEngine::DeleteTempFiles() {
  for (const std::string& name : temp_files_) {
    if (!platform::TryDeleteFile(name)) {
      Report(MessageKind::kWarning, "Error deleting temporary file: " + name);
    }
  }
  temp_files_.clear();
}

}  // namespace vestrak
