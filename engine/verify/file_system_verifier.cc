/*
 * Checks a whole file system or one BIG archive and gathers every problem into a VerifyReport.
 * VerifyFileSystem reports a leftover file-system journal, loads fifa.fat, takes the archive names
 * from it and starts an ArchiveCheck for each archive present, so the pool decodes while the next
 * archive is read. Only after pool.Wait are fifa.fat's records and the .bh files compared with the
 * checks' results. Problems are then appended slot by slot: a stopped write, the archive's own
 * problems, its .bh file, then fifa.fat's records for that slot.
 */
#include "engine/verify/file_system_verifier.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/error.h"
#include "engine/run/file_system_engine.h"
#include "engine/verify/archive_verifier.h"
#include "engine/verify/index_verifier.h"
#include "formats/fat_index.h"
#include "formats/fs_journal.h"
#include "formats/undo_journal.h"
#include "platform/file_system.h"

namespace vestrak {

namespace {

void Append(std::vector<VerifyProblem>& to, std::vector<VerifyProblem> from) {
  for (VerifyProblem& problem : from) to.push_back(std::move(problem));
}

// An undo journal beside the archive: a run stopped inside an in-place write.
void CheckStoppedWrite(const std::string& path, const std::string& label,
                       std::vector<VerifyProblem>& problems) {
  if (!platform::FileExists(UndoJournalPath(path))) return;
  problems.push_back({ProblemKind::kStoppedRun, label, "",
                      "an earlier run stopped while it wrote into this archive (" +
                          platform::FileNamePart(UndoJournalPath(path)) +
                          " is still there), so some entries may be half written",
                      "run -fix, which puts the old bytes back first"});
}

// The archive names -fix would mount: fifa.fat's name table, or when fifa.fat
// cannot be read, the names a new file system gets, for the archive checks.
std::vector<std::string> ArchiveNames(const FatIndex* fat) {
  std::vector<std::string> names;
  if (fat) {
    // The declared count may be negative or larger than the name table, so it is clamped to both:
    // a count of -1 gives no slots, and a count of 5 with 3 names gives 3.
    const size_t slots =
        std::min<size_t>(std::max(fat->archive_count(), 0), fat->archive_names().size());
    names.assign(fat->archive_names().begin(), fat->archive_names().begin() + slots);
    return names;
  }
  // %.2d pads the slot to two digits, so slot 7 gives "zdata_07.big".
  for (int slot = 0; slot < kFatDefaultArchiveCount; ++slot) {
    char name[32];
    std::snprintf(name, sizeof name, "zdata_%.2d.big", slot);
    names.push_back(name);
  }
  return names;
}

// fifa.fat loaded, or null with the problem that kept it from loading.
std::unique_ptr<FatIndex> LoadFat(const std::string& fs_dir, std::vector<VerifyProblem>& problems) {
  bool cut_short = false;
  // Any message Load sends to this sink counts as a cut-short file; Load still finishes, and the
  // index is used.
  MessageSink repair_note([&cut_short](MessageKind, const std::string&) { cut_short = true; });
  auto fat = std::make_unique<FatIndex>(fs_dir + "fifa.fat", &repair_note);
  try {
    fat->Load();
  } catch (const Error& e) {
    problems.push_back({ProblemKind::kBadFat, "fifa.fat", "",
                        "fifa.fat cannot be read: " + std::string(e.what()),
                        "restore fifa.fat from a backup or the game disc (-fix cannot read it "
                        "either)"});
    // A null index makes ArchiveNames fall back to the default names and leaves the record checks
    // out.
    return nullptr;
  }
  if (cut_short) {
    problems.push_back({ProblemKind::kBadFat, "fifa.fat", "",
                        "fifa.fat is cut short: it holds fewer records than its count says",
                        "run -fix"});
  }
  return fat;
}

}  // namespace

VerifyReport VerifyFileSystem(const std::string& fs_dir, ThreadPool& pool) {
  VerifyReport report;
  if (platform::FileExists(FsJournalPath(fs_dir))) {
    report.problems.push_back(
        {ProblemKind::kStoppedRun, "fifa.fat", "",
         "an earlier run stopped before it had finished changing this file system (" +
             platform::FileNamePart(FsJournalPath(fs_dir)) +
             " is still there), so fifa.fat and the .bh files may not match the archives",
         "run -fix, which rebuilds them"});
  }
  std::unique_ptr<FatIndex> fat = LoadFat(fs_dir, report.problems);

  const std::vector<std::string> names = ArchiveNames(fat.get());
  std::vector<CheckedSlot> slots(names.size());
  std::vector<std::unique_ptr<ArchiveCheck>> checks(names.size());
  std::vector<std::vector<VerifyProblem>> stopped(names.size());
  for (size_t slot = 0; slot < names.size(); ++slot) {
    slots[slot].name = names[slot];
    const std::string path = fs_dir + names[slot];
    // A name that is not a plain file name, or whose file is absent, stays not present and gets no
    // check; the record matcher reports fifa.fat's records for such a slot.
    if (!FileSystemEngine::IsPlainFileName(names[slot]) || !platform::FileExists(path)) continue;
    slots[slot].present = true;
    CheckStoppedWrite(path, names[slot], stopped[slot]);
    checks[slot] = ArchiveCheck::Start(path, names[slot], pool);
    slots[slot].check = checks[slot].get();
  }
  // The pool's jobs fill each check's content slots until this returns, so CheckFatRecords and
  // TakeProblems must come after it.
  pool.Wait();

  IndexProblems index;
  // Without fifa.fat, index stays empty, which is why by_slot is bounds-checked below.
  if (fat) index = CheckFatRecords(*fat, slots);
  Append(report.problems, std::move(index.general));
  for (size_t slot = 0; slot < names.size(); ++slot) {
    if (checks[slot]) {
      ++report.archives;
      report.entries += checks[slot]->entries().size();
      report.bytes += checks[slot]->bytes();
      Append(report.problems, std::move(stopped[slot]));
      Append(report.problems, checks[slot]->TakeProblems());
      Append(report.problems, CheckHeaderFile(fs_dir, slots, slot));
    }
    // This runs for slots without a check too, so records of an absent archive are still reported
    // under its slot.
    if (slot < index.by_slot.size()) Append(report.problems, std::move(index.by_slot[slot]));
  }
  return report;
}

VerifyReport VerifyBigFile(const std::string& path, ThreadPool& pool) {
  VerifyReport report;
  // The path serves as the label, since a lone archive has no slot name.
  CheckStoppedWrite(path, path, report.problems);
  std::unique_ptr<ArchiveCheck> check = ArchiveCheck::Start(path, path, pool);
  pool.Wait();
  report.archives = 1;
  report.entries = check->entries().size();
  report.bytes = check->bytes();
  Append(report.problems, check->TakeProblems());
  return report;
}

}  // namespace vestrak
