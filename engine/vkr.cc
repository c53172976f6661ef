#include "engine/vkr.h"

#include "platform/file_system.h"

namespace vestrak {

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
// file name is joined to FsDir, never a path that could leave it.
bool TVKR::IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '/' || c == '\\' || c == ':') return false;
  }
  return true;
}

TVKR::TVKR(const std::string& fsDir)
    : FsDir(fsDir), FsArchives(1), FsTasks(1), MountedBigs(1), MountedTasks(1), big_added_(1) {
  RemoveDeadRunsCopies();
}

TVKR::~TVKR() {
  // The task streams hold the temporary copies open; release them before the
  // copies are deleted. After a normal run ApplyTasks did both already.
  for (TTaskArray& list : FsTasks) ReleaseData(list);
  for (TTaskArray& list : MountedTasks) ReleaseData(list);
  try {
    DeleteTempFiles();
  } catch (...) {
    // Reached while an error unwinds the run: a failing report must not end the
    // process before the archives below are closed and recompressed.
  }
  // Slot order matters: freeing an archive that was stored compressed compresses
  // it again on disk.
  Fat.reset();
  for (auto& archive : FsArchives) archive.reset();
  for (auto& archive : MountedBigs) archive.reset();
}

void TVKR::Report(uint8_t kind, const std::string& text) const {
  if (Eventer) Eventer->Report(this, kind, text);
}

std::string TVKR::ArchiveName(int slot) const {
  if (Fat && slot >= 0 && slot < static_cast<int>(FsArchives.size())) {
    return Fat->ArchiveNames[slot];
  }
  return "archive slot " + std::to_string(slot);
}

bool TVKR::SlotUsable(int slot) const {
  return FsMounted && slot >= 0 && slot < static_cast<int>(FsArchives.size()) &&
         IsPlainFileName(ArchiveName(slot));
}

bool TVKR::CheckSlot(int slot, const std::string& verb, const std::string& name) const {
  if (SlotUsable(slot)) return true;
  std::string reason =
      slot >= 0 && slot < static_cast<int>(FsArchives.size())
          ? ": archive slot " + std::to_string(slot) + " has no usable name in fifa.fat"
          : ": archive slot " + std::to_string(slot) + " is not in fifa.fat";
  Report(kWarning, "Error " + verb + " " + name + reason);
  return false;
}

void TVKR::ProtectFileSystemFiles() {
  output_guard_ = platform::OutputGuard();
  if (!FsMounted) return;
  output_guard_.Protect(FsDir + "fifa.fat", "fifa.fat of the file system");
  for (size_t slot = 0; slot < FsArchives.size(); ++slot) {
    if (!SlotUsable(static_cast<int>(slot))) continue;
    const std::string name = ArchiveName(static_cast<int>(slot));
    output_guard_.Protect(FsDir + name, name + " of the file system");
    const std::string header = HeaderFileName(name);
    if (!header.empty()) output_guard_.Protect(FsDir + header, header + " of the file system");
  }
}

int TVKR::FindMountedBig(const std::string& id, const std::string& taskName) const {
  for (int i = static_cast<int>(MountedBigs.size()) - 1; i >= 0; --i) {
    if (MountedBigs[i] && MountedBigs[i]->Id == id) return i;
  }
  Report(kWarning, "Error: BIG '" + id + "' is not open, task for " + taskName + " skipped");
  return -1;
}

}  // namespace vestrak
