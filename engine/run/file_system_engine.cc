#include "engine/run/file_system_engine.h"

#include <memory>
#include <system_error>

#include "base/thread_pool.h"
#include "platform/file_system.h"

namespace vestrak {

namespace {

// Closes archives and compresses those that were stored compressed again, on
// every thread the run may use (one archive at most per thread in flight); the
// warnings come in the order of archives, as their destructors would give them.
void CloseAndRecompress(const std::vector<BigArchive*>& archives, MessageSink* sink) {
  std::vector<BigArchive*> compress;
  for (BigArchive* archive : archives) {
    if (archive->Close()) compress.push_back(archive);
  }
  std::vector<std::string> warnings(compress.size());
  {
    std::unique_ptr<ThreadPool> pool;
    const unsigned threads = compress.size() > 1 ? WorkerThreadCount() : 1;
    try {
      pool = std::make_unique<ThreadPool>(threads, threads);
    } catch (const std::system_error&) {
      // No thread to be had: one thread does it all, as it would have to anyway.
      pool = std::make_unique<ThreadPool>(1, 1);
    }
    for (size_t i = 0; i < compress.size(); ++i) {
      pool->Submit([&warnings, &compress, i] { warnings[i] = compress[i]->Recompress(); });
    }
    pool->Wait();  // Recompress raises nothing
  }
  for (const std::string& warning : warnings) {
    if (!warning.empty()) ReportTo(sink, MessageKind::kWarning, warning);
  }
}

}  // namespace

std::string HeaderFileName(std::string name) {
  const std::string from = ".big", to = ".bh";
  bool found = false;
  for (size_t at = name.find(from); at != std::string::npos; at = name.find(from, at + to.size())) {
    name.replace(at, from.size(), to);
    found = true;
  }
  return found ? name : "";
}

// fifa.fat is read from disk, so its archive names are untrusted: only a plain
// file name is joined to fs_dir_, never a path that could leave it.
bool FileSystemEngine::IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '/' || c == '\\' || c == ':') return false;
  }
  return true;
}

FileSystemEngine::FileSystemEngine(const std::string& fs_dir, MessageSink* sink,
                                   EngineOptions options)
    : fs_dir_(fs_dir),
      sink_(sink),
      options_(std::move(options)),
      fs_archives_(1),
      fs_tasks_(1),
      mounted_bigs_(1),
      mounted_tasks_(1),
      big_added_(1) {
  if (!options_.dry_run) RemoveDeadRunsCopies();
}

FileSystemEngine::~FileSystemEngine() {
  // The task streams hold the temporary copies open; release them before the
  // copies are deleted. After a normal run ApplyTasks did both already.
  for (TaskList& list : fs_tasks_) ReleaseData(list);
  for (TaskList& list : mounted_tasks_) ReleaseData(list);
  try {
    DeleteTempFiles();
  } catch (...) {
    // Reached while an error unwinds the run: a failing report must not end the
    // process before the archives below are closed and recompressed.
  }
  fat_.reset();
  std::vector<BigArchive*> archives;
  for (const auto* group : {&fs_archives_, &mounted_bigs_}) {
    for (const auto& archive : *group) {
      if (archive) archives.push_back(archive.get());
    }
  }
  CloseAndRecompress(archives, sink_);
  for (auto& archive : fs_archives_) archive.reset();
  for (auto& archive : mounted_bigs_) archive.reset();
}

void FileSystemEngine::Report(MessageKind kind, const std::string& text) const {
  ReportTo(sink_, kind, text);
}

std::string FileSystemEngine::ArchiveName(int slot) const {
  if (fat_ && slot >= 0 && slot < static_cast<int>(fs_archives_.size())) {
    return fat_->archive_names()[slot];
  }
  return "archive slot " + std::to_string(slot);
}

bool FileSystemEngine::NoArchiveReadable() const {
  if (!fs_mounted_ || unopened_slots_.empty()) return false;
  for (const auto& archive : fs_archives_) {
    if (archive) return false;
  }
  return true;
}

bool FileSystemEngine::SlotUsable(int slot) const {
  return fs_mounted_ && slot >= 0 && slot < static_cast<int>(fs_archives_.size()) &&
         IsPlainFileName(ArchiveName(slot));
}

bool FileSystemEngine::CheckSlot(int slot, const std::string& verb, const std::string& name) const {
  if (SlotUsable(slot)) return true;
  std::string reason =
      slot >= 0 && slot < static_cast<int>(fs_archives_.size())
          ? ": archive slot " + std::to_string(slot) + " has no usable name in fifa.fat"
          : ": archive slot " + std::to_string(slot) + " is not in fifa.fat";
  Report(MessageKind::kWarning, "Error " + verb + " " + name + reason);
  return false;
}

platform::OutputGuard FileSystemEngine::FileSystemFilesGuard() const {
  platform::OutputGuard guard;
  if (!fs_mounted_) return guard;
  guard.Protect(fs_dir_ + "fifa.fat", "fifa.fat of the file system");
  for (size_t slot = 0; slot < fs_archives_.size(); ++slot) {
    if (!SlotUsable(static_cast<int>(slot))) continue;
    const std::string name = ArchiveName(static_cast<int>(slot));
    guard.Protect(fs_dir_ + name, name + " of the file system");
    const std::string header = HeaderFileName(name);
    if (!header.empty()) guard.Protect(fs_dir_ + header, header + " of the file system");
  }
  return guard;
}

int FileSystemEngine::FindMountedBig(const std::string& id, const std::string& task_name) const {
  for (int i = static_cast<int>(mounted_bigs_.size()) - 1; i >= 0; --i) {
    if (mounted_bigs_[i] && mounted_bigs_[i]->id() == id) return i;
  }
  Report(MessageKind::kWarning,
         "Error: BIG '" + id + "' is not open, task for " + task_name + " skipped");
  return -1;
}

}  // namespace vestrak
