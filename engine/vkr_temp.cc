// Temporary copies of task data: the copies that hashing and compression change,
// so the user's own files are never written.
#include <exception>

#include "base/error.h"
#include "engine/vkr.h"
#include "platform/file_system.h"

namespace vestrak {

std::shared_ptr<Stream> TVKR::MakeTempCopy(const std::string& prefix, int listIndex,
                                           const std::string& fileName, Stream& source,
                                           int taskIndex) {
  Report(kNote, "Creating temporary file for " + fileName);
  // "~fsh" + list 3 + task 12 and list 31 + task 2 give the same base name; an
  // earlier copy of this run keeps its name even when the pool has closed it.
  const std::string base = "~" + prefix + std::to_string(listIndex) + std::to_string(taskIndex);
  auto taken = [this](const std::string& name) {
    if (temp_names_.count(name) > 0) return true;
    return platform::PathExists(name) && !platform::TryDeleteFile(name);
  };
  std::string name = base;
  for (int number = 0; taken(name); ++number) name = base + std::to_string(number);

  std::shared_ptr<Stream> copy;
  try {
    copy = pool_.Open(name, platform::OpenMode::kCreateNew, platform::Share::kExclusive,
                      platform::OpenMode::kReadWrite);
  } catch (const std::exception& e) {
    Report(kWarning, std::string("Error creating temporary file: ") + e.what());
    return nullptr;
  }
  TempFiles.push_back(name);
  temp_names_.insert(name);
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
  temp_names_.clear();
}

}  // namespace vestrak
