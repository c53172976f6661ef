// Temporary copies of task data: the copies that hashing and compression change,
// so the user's own files are never written.
#include <algorithm>
#include <cctype>
#include <exception>
#include <string_view>

#include "base/error.h"
#include "engine/run/file_system_engine.h"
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

void FileSystemEngine::RemoveDeadRunsCopies() {
  try {
    platform::RemoveDeadRunFiles("", IsTaskCopyStem);
  } catch (const std::exception&) {
    // A working directory that cannot be searched only keeps its leftovers; a
    // run that needs copies there learns why when it makes the first one.
  }
}

std::shared_ptr<Stream> FileSystemEngine::MakeTempCopy(const std::string& prefix, int list_index,
                                                       const std::string& file_name, Stream& source,
                                                       int task_index) {
  if (options_.dry_run) {
    // The same content in memory: the plan needs its size, the folder stays as it is.
    auto copy = std::make_shared<MemoryStream>();
    source.Seek(0);
    CopyStream(source, *copy, source.Size());
    copy->Seek(0);
    return copy;
  }
  Report(MessageKind::kNote, "Creating temporary file for " + file_name);
  // A copy that cannot be made is a failure of the system (a full disk, a working
  // directory that refuses files), not of the mod: going on without the task
  // would install the mod in part, so the run stops here, before any archive
  // changes. The copies made so far are deleted with the engine.
  auto stop = [&file_name](const std::exception& e) {
    return FatalError("Error creating temporary file for " + file_name + ": " + e.what() +
                      "; nothing was changed: make room in the working directory, or run from "
                      "a folder that can take files, and run again");
  };
  // The run's id in the name tells the next run whether this one is still
  // alive; the random part keeps the copies of one run apart, and the create
  // fails rather than take over a file that exists.
  std::string name;
  std::shared_ptr<Stream> copy;
  try {
    if (!run_marker_) run_marker_ = std::make_unique<platform::RunMarker>("");
    name = run_marker_->FileName("~" + prefix + std::to_string(list_index) + "_" +
                                 std::to_string(task_index));
    copy = pool_.Open(name, platform::OpenMode::kCreateNew, platform::Share::kExclusive,
                      platform::OpenMode::kReadWrite);
  } catch (const std::exception& e) {
    throw stop(e);
  }
  temp_files_.push_back(name);
  try {
    source.Seek(0);
    CopyStream(source, *copy, source.Size());
  } catch (const std::exception& e) {
    throw stop(e);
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
  // A copy that could not be deleted is a leftover from now on, which the next
  // run removes.
  run_marker_.reset();
}

}  // namespace vestrak
