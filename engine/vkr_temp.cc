// Temporary copies of task data: the copies that hashing and compression change,
// so the user's own files are never written.
#include <algorithm>
#include <cctype>
#include <exception>
#include <string_view>

#include "base/error.h"
#include "engine/vkr.h"
#include "platform/file_system.h"
#include "platform/run_files.h"

namespace vestrak {

namespace {

// "~" + prefix + list index + "_" + task index, the stems MakeTempCopy gives,
// and only those: no other file of the working directory is ever removed.
bool IsTaskCopyStem(std::string_view stem) {
  auto is_digits = [](std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
      return std::isdigit(static_cast<unsigned char>(c));
    });
  };
  for (std::string_view prefix : {"~fsh", "~fsc", "~bc"}) {
    if (!stem.starts_with(prefix)) continue;
    std::string_view indexes = stem.substr(prefix.size());
    size_t underscore = indexes.find('_');
    return underscore != std::string_view::npos && is_digits(indexes.substr(0, underscore)) &&
           is_digits(indexes.substr(underscore + 1));
  }
  return false;
}

}  // namespace

void TVKR::RemoveDeadRunsCopies() {
  try {
    platform::RemoveDeadRunFiles("", IsTaskCopyStem);
  } catch (const std::exception&) {
    // A working directory that cannot be searched only keeps its leftovers; a
    // run that needs copies there learns why when it makes the first one.
  }
}

std::shared_ptr<Stream> TVKR::MakeTempCopy(const std::string& prefix, int listIndex,
                                           const std::string& fileName, Stream& source,
                                           int taskIndex) {
  Report(kNote, "Creating temporary file for " + fileName);
  // The run's id in the name tells the next run whether this one is still
  // alive; the random part keeps the copies of one run apart, and the create
  // fails rather than take over a file that exists.
  std::string name;
  std::shared_ptr<Stream> copy;
  try {
    if (!run_marker_) run_marker_ = std::make_unique<platform::RunMarker>("");
    name = run_marker_->FileName("~" + prefix + std::to_string(listIndex) + "_" +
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
  // A copy that could not be deleted is a leftover from now on, which the next
  // run removes.
  run_marker_.reset();
}

}  // namespace vestrak
