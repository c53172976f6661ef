// Temporary copies of task data: the copies that hashing and compression change,
// so the user's own files are never written.
#include <exception>

#include "base/error.h"
#include "engine/vkr.h"
#include "platform/file_system.h"
#include "platform/replacement_file.h"

namespace vestrak {

std::shared_ptr<Stream> TVKR::MakeTempCopy(const std::string& prefix, int listIndex,
                                           const std::string& fileName, Stream& source,
                                           int taskIndex) {
  Report(kNote, "Creating temporary file for " + fileName);
  // The random part keeps runs that share the working directory apart; the
  // create fails rather than take over a file that exists.
  std::string name;
  std::shared_ptr<Stream> copy;
  try {
    name = platform::UniqueFileName("~" + prefix + std::to_string(listIndex) + "_" +
                                    std::to_string(taskIndex));
    copy = pool_.Open(name, platform::OpenMode::kCreateNew, platform::Share::kExclusive,
                      platform::OpenMode::kReadWrite);
  } catch (const std::exception& e) {
    Report(kWarning, std::string("Error creating temporary file: ") + e.what());
    return nullptr;
  }
  TempFiles.push_back(name);
  try {
    source.Seek(0);
    CopyStream(source, *copy, source.Size());
  } catch (const std::exception& e) {
    // A full disk or a source that vanished: the task is set aside by the caller;
    // the partial copy is deleted with the others.
    Report(kWarning, std::string("Error creating temporary file: ") + e.what());
    return nullptr;
  }
  copy->Seek(0);
  return copy;
}

void TVKR::DeleteTempFiles() {
  for (const std::string& name : TempFiles) {
    if (!platform::TryDeleteFile(name)) {
      Report(kWarning, "Error deleting temporary file: " + name);
    }
  }
  TempFiles.clear();
}

}  // namespace vestrak
