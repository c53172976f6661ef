// The dry run: ApplyTasks, WriteFat and WriteHeaderFiles as plans. Each archive's
// batch is collected exactly as ApplyTasks collects it and planned by the same
// PlanChanges that ApplyChanges carries out, so the plan shows what the real run
// writes: which replacements fit their room, whether the archive is rewritten,
// and its length afterwards.
#include <exception>
#include <unordered_set>

#include "engine/run/file_system_engine.h"
#include "formats/big_change_plan.h"
#include "platform/file_system.h"

namespace vestrak {

namespace {

std::string SizeText(int64_t n) { return std::to_string(n) + " bytes"; }

}  // namespace

void FileSystemEngine::PlanTasks() {
  Report(MessageKind::kHeading, "Dry run: the changes the run would make");
  // Every slot starts at -1 ("nothing planned"); PlanArchive fills in the slots it plans, and
  // PlanFat and PlanHeaderFiles read these counts, so PlanTasks has to run before either of them.
  planned_counts_.assign(fs_archives_.size(), -1);
  for (size_t slot = 0; slot < fs_tasks_.size(); ++slot) {
    TaskList& list = fs_tasks_[slot];
    if (list.empty()) continue;
    const std::string name = ArchiveName(static_cast<int>(slot));
    BigArchive* archive = fs_archives_[slot].get();
    // No archive object but a file on disk means the open failed, so that slot is skipped with a
    // warning; no file at all means the run would create the archive.
    if (!archive && platform::PathExists(fs_dir_ + name)) {
      Report(MessageKind::kWarning,
             "Failed creating " + name + ": the file exists but could not be opened");
      continue;
    }
    Report(MessageKind::kHeading, "Plan for " + name);
    if (!archive) Report(MessageKind::kStep, "would create " + name);
    PlanArchive(archive, list, name, true, static_cast<int>(slot));
  }
  for (size_t big = 0; big < mounted_tasks_.size(); ++big) {
    TaskList& list = mounted_tasks_[big];
    // A BIG mount that failed leaves its slot null, and its tasks get no plan.
    if (list.empty() || !mounted_bigs_[big]) continue;
    const std::string file = mounted_bigs_[big]->file_name();
    Report(MessageKind::kHeading, "Plan for " + file);
    // Slot -1 keeps mounted BIGs out of planned_counts_, which only covers the file system's
    // slots.
    PlanArchive(mounted_bigs_[big].get(), list, file, false, -1);
  }
}

void FileSystemEngine::PlanArchive(BigArchive* archive, TaskList& list, const std::string& label,
                                   bool fs_side, int slot) {
  // In kPlan mode CollectBatch reports extractions as what would happen, so a read-only run has
  // nothing further to plan after it.
  ArchiveBatch batch = CollectBatch(archive, list, label, fs_side, BatchMode::kPlan);
  if (options_.access == BigAccess::kRead) return;  // only extractions

  // A static empty vector gives an archive that does not exist yet a valid, empty entry list to
  // reference.
  static const std::vector<BigEntry> kNoEntries;
  const std::vector<BigEntry>& entries = archive ? archive->entries() : kNoEntries;
  // An archive still to be created (or a createbig mount) has no file yet.
  const int64_t length =
      archive && archive->stream() ? static_cast<int64_t>(archive->stream()->Size()) : 0;
  // Any entries here mean archive is non-null. The plan stops at the first entry that lies outside
  // the file.
  for (size_t i = 0; i < entries.size(); ++i) {
    if (archive->IsEntryInsideFile(static_cast<int>(i))) continue;
    Report(MessageKind::kWarning, label + ": entry " + std::to_string(i) + " \"" + entries[i].name +
                                      "\" lies outside the file; the real run refuses the changes");
    return;
  }
  // The batch keeps indexes and streams in parallel by position; a null stream means the entry is
  // deleted.
  std::vector<BigChange> changes;
  for (size_t k = 0; k < batch.indexes.size(); ++k)
    changes.push_back({batch.indexes[k], batch.streams[k]});
  std::vector<BigAddition> additions;
  for (const auto& [name, data] : batch.additions) additions.push_back({name, data});
  BigPlan plan;
  // A failure in PlanChanges is reported instead of raised, so the remaining archives still get
  // their plans.
  try {
    plan = PlanChanges(label, entries, length, changes, additions);
  } catch (const std::exception& e) {
    Report(MessageKind::kWarning, std::string(e.what()) + " (the real run stops here)");
    return;
  }

  // A replacement whose index is missing from plan.in_place would be moved rather than overwritten
  // where it is.
  std::unordered_set<int> in_place;
  for (const InPlaceWrite& write : plan.in_place) in_place.insert(write.index);
  for (const BigChange& change : changes) {
    const BigEntry& entry = entries[static_cast<size_t>(change.index)];
    if (!change.data) {
      Report(MessageKind::kStep, "would delete " + entry.name + " (" + SizeText(entry.size) + ")");
      continue;
    }
    const bool fits = in_place.count(change.index) > 0;
    Report(MessageKind::kStep, "would replace " + entry.name + (fits ? " in place" : ", moved") +
                                   " (old size " + SizeText(entry.size) + ", new size " +
                                   SizeText(static_cast<int64_t>(change.data->Size())) + ")");
  }
  for (const BigAddition& addition : additions) {
    Report(MessageKind::kStep, "would add " + UnescapeName(addition.name) + " (" +
                                   SizeText(static_cast<int64_t>(addition.data->Size())) +
                                   ") into " + label);
  }
  std::string how = plan.rewrite ? "rewritten through a temporary file" : "written in place";
  // Sizes are those of the archive decompressed, which is what the run changes.
  if (archive && archive->stored_compressed())
    how = "stored compressed: decompressed, " + how + ", then compressed again";
  Report(MessageKind::kStep, label + ": " + SizeText(length) + " before, " +
                                 SizeText(plan.final_length) + " after, " + how);
  // Holds the number of entries after the plan, for PlanFat's record total.
  if (slot >= 0)
    planned_counts_[static_cast<size_t>(slot)] = static_cast<int64_t>(plan.entries.size());
}

// Each slot adds its planned count if it has one, else the entry count of its open archive, else
// (for an archive that failed to open) the records fifa.fat already has for it; any other slot
// adds nothing. For example, slot 0 planned at 12, slot 1 open with 7 entries and slot 2 unopened
// with 3 records gives 22.
void FileSystemEngine::PlanFat() const {
  Report(MessageKind::kHeading, "Plan for fifa.fat");
  int64_t records = 0;
  for (size_t slot = 0; slot < fs_archives_.size(); ++slot) {
    const int64_t planned = slot < planned_counts_.size() ? planned_counts_[slot] : -1;
    if (planned >= 0) {
      records += planned;
    } else if (fs_archives_[slot]) {
      records += fs_archives_[slot]->entry_count();
    } else if (unopened_slots_.count(slot) > 0) {
      for (const FatRecord& record : fat_->records()) records += record.archive == slot ? 1 : 0;
    }
  }
  Report(MessageKind::kStep, "would rewrite fifa.fat with " + std::to_string(records) +
                                 " records (" + std::to_string(fat_->records().size()) +
                                 " now) for game type " + options_.game_type);
}

void FileSystemEngine::PlanHeaderFiles() const {
  for (size_t slot = 0; slot < fs_archives_.size(); ++slot) {
    // A slot with a planned count but no archive object is one the plan would create, so it still
    // gets a .bh file.
    const bool created = slot < planned_counts_.size() && planned_counts_[slot] >= 0;
    if (!fs_archives_[slot] && !created) continue;
    const std::string header = HeaderFileFor(slot, true);
    // HeaderFileFor reports why a slot gets no .bh file, and then returns "".
    if (!header.empty()) Report(MessageKind::kStep, "would rewrite " + header);
  }
}

}  // namespace vestrak
