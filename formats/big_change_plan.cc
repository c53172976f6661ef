#include "formats/big_change_plan.h"

#include <algorithm>

#include "base/error.h"

namespace vestrak {

namespace {

// An entry while planning: 64-bit, so a batch that would pass the format's
// limits is seen before anything is narrowed.
struct Slot {
  std::string name;
  int64_t offset = 0;
  int64_t size = 0;  // -1: deleted
};

std::vector<Slot> SlotsOf(const std::vector<BigEntry>& entries) {
  std::vector<Slot> slots;
  slots.reserve(entries.size());
  for (const BigEntry& entry : entries) slots.push_back({entry.name, entry.offset, entry.size});
  return slots;
}

int64_t DirectoryLengthOf(const std::vector<Slot>& slots) {
  int64_t length = kBigHeaderSize;
  for (const Slot& slot : slots) {
    if (slot.size != -1) length += kBigRecordFixedSize + static_cast<int64_t>(slot.name.size()) + 1;
  }
  return length;
}

int64_t SizeOf(const Stream* data) { return data ? static_cast<int64_t>(data->Size()) : -1; }

void AddReport(std::vector<RewriteStep>& steps, std::string text) {
  RewriteStep step;
  step.kind = RewriteStep::Kind::kReport;
  step.text = std::move(text);
  steps.push_back(std::move(step));
}

void AddCopyArchive(std::vector<RewriteStep>& steps, int64_t from, int64_t length) {
  if (length <= 0) return;
  RewriteStep step;
  step.kind = RewriteStep::Kind::kCopyArchive;
  step.from = from;
  step.length = length;
  steps.push_back(std::move(step));
}

void AddCopyData(std::vector<RewriteStep>& steps, Stream* data, int64_t size) {
  RewriteStep step;
  step.kind = RewriteStep::Kind::kCopyData;
  step.data = data;
  step.length = size;
  steps.push_back(std::move(step));
}

void AddZeros(std::vector<RewriteStep>& steps, int64_t length) {
  if (length <= 0) return;
  RewriteStep step;
  step.kind = RewriteStep::Kind::kZeros;
  step.length = length;
  steps.push_back(std::move(step));
}

// Drops deleted slots into plan.entries after checking that every offset and
// size, and the archive's length, stay within the 32-bit fields.
void Finish(const std::string& file_name, std::vector<Slot> slots, BigPlan& plan) {
  if (plan.final_length > kMaxArchiveLength) {
    throw Error(file_name + ": the archive would grow to " + std::to_string(plan.final_length) +
                " bytes, more than its 32-bit offsets can address (" +
                std::to_string(kMaxArchiveLength) + "); nothing was changed");
  }
  plan.entries.clear();
  plan.entries.reserve(slots.size());
  for (Slot& slot : slots) {
    if (slot.size == -1) continue;
    BigEntry entry;
    entry.name = std::move(slot.name);
    entry.offset = static_cast<int32_t>(slot.offset);
    entry.size = static_cast<int32_t>(slot.size);
    plan.entries.push_back(std::move(entry));
  }
}

int64_t StepsLength(const std::vector<RewriteStep>& steps) {
  int64_t length = 0;
  for (const RewriteStep& step : steps) length += step.length;
  return length;
}

std::string ChangeReport(int64_t new_size, const std::string& name) {
  return (new_size > 0 ? "Replacing: " : "Deleting: ") + name;
}

// Rewrites every entry from its own offset and size (or its new data), packed in
// directory order: the safe layout whatever the old data order was.
BigPlan PlanEntryByEntry(const std::string& file_name, const std::vector<BigEntry>& entries,
                         int64_t file_length, const std::vector<BigChange>& changes,
                         const std::vector<BigAddition>& additions) {
  BigPlan plan;
  plan.rewrite = true;
  plan.source_cut = plan.source_length = file_length;
  std::vector<Slot> slots = SlotsOf(entries);
  std::vector<Stream*> replacement(slots.size(), nullptr);
  std::vector<bool> changed(slots.size(), false);
  for (const BigChange& change : changes) {
    auto i = static_cast<size_t>(change.index);
    changed[i] = true;
    replacement[i] = change.data;
    slots[i].size = SizeOf(change.data);
  }
  const size_t old_count = slots.size();
  for (const BigAddition& addition : additions) {
    slots.push_back({UnescapeName(addition.name), 0, SizeOf(addition.data)});
  }
  plan.header_area = AlignUp(DirectoryLengthOf(slots));

  int64_t position = plan.header_area;
  for (size_t i = 0; i < slots.size(); ++i) {
    Slot& slot = slots[i];
    if (i >= old_count) {
      AddReport(plan.steps, "Adding: " + additions[i - old_count].name);
      AddCopyData(plan.steps, additions[i - old_count].data, slot.size);
    } else if (changed[i]) {
      AddReport(plan.steps, ChangeReport(slot.size, slot.name));
      if (slot.size == -1) continue;
      AddCopyData(plan.steps, replacement[i], slot.size);
    } else {
      AddCopyArchive(plan.steps, slot.offset, slot.size);
    }
    AddZeros(plan.steps, AlignUp(slot.size) - slot.size);
    slot.offset = position;
    position += AlignUp(slot.size);
  }
  plan.final_length = plan.header_area + StepsLength(plan.steps);
  Finish(file_name, std::move(slots), plan);
  return plan;
}

// The in-place pass: the room of an entry reaches to the next entry's offset; the
// last entry's room always fits, so it is replaced in place, growing or
// shrinking the file. Sets every changed slot's new size, the writes and where
// the file ends after them (source_cut, source_length), and returns the changes
// that do not fit, in entry order.
std::vector<BigChange> PlanInPlaceWrites(std::vector<Slot>& slots,
                                         const std::vector<BigChange>& changes, int64_t file_length,
                                         BigPlan& plan) {
  const auto count0 = static_cast<int64_t>(slots.size());
  std::vector<BigChange> deferred;
  int64_t cut = file_length;
  for (const BigChange& change : changes) {
    Slot& slot = slots[static_cast<size_t>(change.index)];
    const int64_t new_size = SizeOf(change.data);
    const bool last = change.index == count0 - 1;
    const int64_t room = last ? AlignUp(new_size)
                              : slots[static_cast<size_t>(change.index) + 1].offset - slot.offset;
    slot.size = new_size;
    if (new_size < 0 || new_size > room) {
      deferred.push_back(change);
      continue;
    }
    InPlaceWrite write;
    write.index = change.index;
    write.report = "In-BIG replacing: " + slot.name + " [space: " + std::to_string(room) +
                   ", size: " + std::to_string(new_size) + "]";
    write.data = change.data;
    write.offset = slot.offset;
    write.size = new_size;
    // Slack beyond the cap keeps its old bytes: a small file replacing a huge one
    // costs no more than the new data.
    write.zeros = std::min(room - new_size, kMaxInPlacePadding);
    write.cut = last;
    if (last) cut = slot.offset + new_size + write.zeros;
    plan.in_place.push_back(std::move(write));
  }
  plan.source_cut = cut;
  plan.source_length = cut;
  return deferred;
}

// Additions are placed behind the old data, which is first padded to 256.
void PlaceAdditions(std::vector<Slot>& slots, const std::vector<BigAddition>& additions,
                    BigPlan& plan) {
  if (!additions.empty()) plan.source_length = AlignUp(plan.source_length);
  int64_t sum = 0;
  for (const BigAddition& addition : additions) {
    const int64_t size = SizeOf(addition.data);
    slots.push_back({UnescapeName(addition.name), plan.source_length + sum, size});
    sum += AlignUp(size);
  }
}

// The rewrite up to the additions: the source's unchanged stretches, and each
// deferred change's report and new data in their place. Returns delta[i]: how
// much the slot of deferred entry i grew or shrank.
std::vector<int64_t> PlanDeferredChanges(const std::vector<Slot>& slots,
                                         const std::vector<BigChange>& deferred, int64_t old_count,
                                         BigPlan& plan) {
  int64_t read = slots[0].offset;
  std::vector<int64_t> delta(slots.size(), 0);
  for (const BigChange& change : deferred) {
    const auto i = static_cast<size_t>(change.index);
    const int64_t new_size = slots[i].size;
    const int64_t new_room = new_size > 0 ? AlignUp(new_size) : 0;
    AddReport(plan.steps, ChangeReport(new_size, slots[i].name));
    AddCopyArchive(plan.steps, read, slots[i].offset - read);
    if (change.data) {
      AddCopyData(plan.steps, change.data, new_size);
      if (new_size > 0) AddZeros(plan.steps, new_room - new_size);
    }
    read = static_cast<int64_t>(i) < old_count - 1 ? slots[i + 1].offset : plan.source_length;
    delta[i] = new_room - (read - slots[i].offset);
  }
  AddCopyArchive(plan.steps, read, plan.source_length - read);
  return delta;
}

// Every slot moves by shift (the header area's growth) plus the growth of every
// resized entry in front of it.
void MoveOffsets(std::vector<Slot>& slots, int64_t shift, const std::vector<int64_t>& delta) {
  int64_t moved = shift;
  for (size_t i = 0; i < slots.size(); ++i) {
    slots[i].offset += moved;
    moved += delta[i];  // applies to the entries behind i
  }
}

void AddAdditionSteps(const std::vector<BigAddition>& additions, std::vector<RewriteStep>& steps) {
  for (const BigAddition& addition : additions) {
    const int64_t size = SizeOf(addition.data);
    AddReport(steps, "Adding: " + addition.name);
    AddCopyData(steps, addition.data, size);
    AddZeros(steps, AlignUp(size) - size);
  }
}

}  // namespace

bool HasOrderedData(const std::vector<BigEntry>& entries) {
  if (entries.empty()) return true;
  if (entries[0].offset < DirectoryLength(entries)) return false;
  for (size_t i = 1; i < entries.size(); ++i) {
    if (static_cast<int64_t>(entries[i].offset) <
        static_cast<int64_t>(entries[i - 1].offset) + entries[i - 1].size) {
      return false;
    }
  }
  return true;
}

BigPlan PlanChanges(const std::string& file_name, const std::vector<BigEntry>& entries,
                    int64_t file_length, std::vector<BigChange> changes,
                    const std::vector<BigAddition>& additions) {
  std::stable_sort(changes.begin(), changes.end(),
                   [](const BigChange& a, const BigChange& b) { return a.index < b.index; });
  // An empty batch only rewrites the directory in place, which is safe in any
  // layout; anything else needs rooms and stretches that mean something.
  if ((!changes.empty() || !additions.empty()) && !HasOrderedData(entries)) {
    return PlanEntryByEntry(file_name, entries, file_length, changes, additions);
  }

  BigPlan plan;
  std::vector<Slot> slots = SlotsOf(entries);
  const auto old_count = static_cast<int64_t>(slots.size());
  const std::vector<BigChange> deferred = PlanInPlaceWrites(slots, changes, file_length, plan);
  plan.rewrite = !deferred.empty() || !additions.empty();
  if (!plan.rewrite) {
    plan.final_length = plan.source_cut;
    Finish(file_name, std::move(slots), plan);
    return plan;
  }

  PlaceAdditions(slots, additions, plan);
  plan.header_area = AlignUp(DirectoryLengthOf(slots));
  const int64_t shift = plan.header_area - slots[0].offset;
  const std::vector<int64_t> delta = PlanDeferredChanges(slots, deferred, old_count, plan);
  MoveOffsets(slots, shift, delta);
  AddAdditionSteps(additions, plan.steps);
  plan.final_length = plan.header_area + StepsLength(plan.steps);
  Finish(file_name, std::move(slots), plan);
  return plan;
}

BigPlan PlanRebuild(const std::string& file_name, const std::vector<BigEntry>& entries,
                    int64_t file_length) {
  if (entries.empty()) {
    BigPlan plan;
    plan.source_cut = plan.source_length = plan.final_length = file_length;
    return plan;
  }
  return PlanEntryByEntry(file_name, entries, file_length, {}, {});
}

}  // namespace vestrak
