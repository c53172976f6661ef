/*
 * Compares fifa.fat's records and each archive's .bh file with what -fix would write from the
 * entries the archive checks measured. RecordMatcher indexes the measured entries of every
 * readable archive by name hash and pairs each record with at most one unclaimed entry, first by
 * hash, then by the place the record names. It reports differing fields, records that pair with
 * nothing, and entries left unclaimed, sorted into per-slot lists and a general list.
 * CheckHeaderFile encodes the expected .bh bytes from the archive's directory and names the first
 * entry where the file differs. Every ArchiveCheck must be finished before these run.
 */
#include "engine/verify/index_verifier.h"

#include <cctype>
#include <cstdio>
#include <unordered_map>

#include "engine/game_patterns.h"
#include "engine/run/file_system_engine.h"
#include "formats/bh_file.h"
#include "platform/file.h"
#include "platform/file_system.h"

namespace vestrak {

namespace {

const char* const kRunFix = "run -fix";

// At least ten hex digits, zero-padded: 0x1f becomes "0x000000001f".
std::string Hex(uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%.10llx", static_cast<unsigned long long>(value));
  return text;
}

std::string CompressionText(uint8_t compression) {
  if (compression == 0) return "not compressed";
  if (compression == 1) return "compressed";
  // Any other byte is shown by value, such as "compression byte 2".
  return "compression byte " + std::to_string(compression);
}

std::string EntryLabel(const CheckedSlot& slot, int index) {
  return "entry " + std::to_string(index) + " \"" +
         slot.check->entries()[static_cast<size_t>(index)].name + "\"";
}

std::string SlotName(const std::vector<CheckedSlot>& slots, size_t slot) {
  if (slot < slots.size() && !slots[slot].name.empty()) return slots[slot].name;
  // A record may name a slot beyond the name table, or one with an empty name; both fall back to
  // the slot number.
  return "archive slot " + std::to_string(slot);
}

std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

class RecordMatcher {
 public:
  // Slots that cannot be read keep an empty claimed_ list, so the loops over claimed_[slot] pass
  // over them.
  RecordMatcher(const FatIndex& fat, const std::vector<CheckedSlot>& slots)
      : fat_(fat), slots_(slots), claimed_(slots.size()) {
    result_.by_slot.resize(slots.size());
    for (size_t slot = 0; slot < slots.size(); ++slot) {
      if (!Readable(slot)) continue;
      const std::vector<FatRecord>& measured = slots[slot].check->measured();
      claimed_[slot].assign(measured.size(), false);
      for (const FatRecord& record : measured) {
        // A multimap, because one hash may belong to entries in several archives.
        by_hash_.emplace(record.hash, Place{slot, record.entry_index});
      }
    }
  }

  IndexProblems Run() {
    // First every record that an entry's name answers to; then the records
    // left over, which may still stand where an entry without a record is.
    std::vector<size_t> unmatched;
    const std::vector<FatRecord>& records = fat_.records();
    // All hash matches come first, so that the fallback by place below cannot take an entry whose
    // name another record answers to.
    for (size_t i = 0; i < records.size(); ++i) {
      if (!MatchByHash(records[i])) unmatched.push_back(i);
    }
    std::unordered_map<size_t, int> missing;  // slot -> records of an absent archive
    for (size_t i : unmatched) {
      const FatRecord& record = records[i];
      const size_t slot = record.archive;
      // A record whose hash matches nothing takes the unclaimed entry at its own place. For
      // example, a record for slot 2, entry 5, with a hash no name gives, claims entry 5 of slot 2
      // and is reported as carrying the wrong hash.
      if (Readable(slot) && record.entry_index >= 0 &&
          static_cast<size_t>(record.entry_index) < claimed_[slot].size() &&
          !claimed_[slot][static_cast<size_t>(record.entry_index)]) {
        Claim({slot, record.entry_index});
        const FatRecord& entry = Expected({slot, record.entry_index});
        Add(slot, ProblemKind::kRecordDisagrees, record.entry_index,
            "the record at its place in fifa.fat carries the hash " + Hex(record.hash) +
                ", but its name hashes to " + Hex(entry.hash));
      } else if (slot < slots_.size() && slots_[slot].present && !Readable(slot)) {
        // The archive is there but unreadable: -fix keeps its records as they are.
      } else if (slot < slots_.size() && !slots_[slot].name.empty() && !slots_[slot].present) {
        // Records of a named but absent archive are only counted, giving one problem per slot
        // rather than one per record.
        ++missing[slot];
      } else {
        VerifyProblem problem{ProblemKind::kRecordWithoutEntry, "fifa.fat", "",
                              "record " + std::to_string(i) + " (hash " + Hex(record.hash) + ", " +
                                  SlotName(slots_, slot) + ", entry " +
                                  std::to_string(record.entry_index) +
                                  ") answers to no entry of the archives",
                              kRunFix};
        // A readable slot files the problem under its archive; a record for an unknown slot goes
        // to the general list.
        if (slot < slots_.size() && Readable(slot)) {
          problem.file = slots_[slot].name;
          result_.by_slot[slot].push_back(std::move(problem));
        } else {
          result_.general.push_back(std::move(problem));
        }
      }
    }
    for (size_t slot = 0; slot < slots_.size(); ++slot) {
      if (missing.count(slot) > 0) {
        result_.by_slot[slot].push_back(
            {ProblemKind::kRecordWithoutEntry, slots_[slot].name, "",
             "fifa.fat has " + std::to_string(missing[slot]) +
                 (missing[slot] == 1 ? " record for " : " records for ") + slots_[slot].name +
                 ", which is not in the folder",
             "restore the archive from the game disc or a backup, or run -fix to drop its "
             "records"});
      }
      // Entries still unclaimed after both passes have no record at all.
      for (size_t index = 0; index < claimed_[slot].size(); ++index) {
        if (claimed_[slot][index]) continue;
        Add(slot, ProblemKind::kEntryWithoutRecord, static_cast<int>(index),
            "fifa.fat has no record for it, so the game cannot find it");
      }
    }
    // result_ is moved out, so Run gives its findings once.
    return std::move(result_);
  }

 private:
  struct Place {
    size_t slot;
    int32_t index;
  };

  // Only a check whose directory was read has entries and measurements to index.
  bool Readable(size_t slot) const {
    return slot < slots_.size() && slots_[slot].check != nullptr &&
           slots_[slot].check->directory_read();
  }
  const FatRecord& Expected(Place place) const {
    return slots_[place.slot].check->measured()[static_cast<size_t>(place.index)];
  }
  void Claim(Place place) { claimed_[place.slot][static_cast<size_t>(place.index)] = true; }
  bool Claimed(Place place) const { return claimed_[place.slot][static_cast<size_t>(place.index)]; }

  // Callers pass only readable slots, since this indexes the slot's entries.
  void Add(size_t slot, ProblemKind kind, int index, const std::string& what) {
    const CheckedSlot& checked = slots_[slot];
    result_.by_slot[slot].push_back({kind, checked.name,
                                     checked.check->entries()[static_cast<size_t>(index)].name,
                                     EntryLabel(checked, index) + ": " + what, kRunFix});
  }

  // Takes the entry the record's hash names (the one at the record's own place
  // first, for names that occur in several archives) and compares the rest.
  bool MatchByHash(const FatRecord& record) {
    auto [first, last] = by_hash_.equal_range(record.hash);
    const Place* chosen = nullptr;
    for (auto it = first; it != last; ++it) {
      if (Claimed(it->second)) continue;
      // The first unclaimed candidate is kept as a fallback; an exact match of slot and index
      // replaces it. If a hash lies in slots 0 and 3 and the record names slot 3, entry 9, that
      // entry wins; otherwise the first candidate the map yields is taken.
      if (!chosen) chosen = &it->second;
      if (it->second.slot == record.archive && it->second.index == record.entry_index) {
        chosen = &it->second;
        break;
      }
    }
    if (!chosen) return false;
    const Place place = *chosen;
    Claim(place);
    Compare(record, place);
    return true;
  }

  void Compare(const FatRecord& record, Place place) {
    const FatRecord& measured = Expected(place);
    const std::string& name =
        slots_[place.slot].check->entries()[static_cast<size_t>(place.index)].name;
    const std::string& game_type = EngineOptions().game_type;
    const FatOverride pattern = FindFatOverride(name, game_type);
    FatRecord expected = measured;
    // A game pattern for the name can replace the measured size or compression; kKeepSize and
    // kKeepCompression mean the measurement stands.
    if (pattern.size != kKeepSize) expected.unpacked_size = static_cast<uint32_t>(pattern.size);
    if (pattern.compression != kKeepCompression) expected.compression = pattern.compression;
    const std::string by_pattern = " (the " + game_type + " game pattern)";

    std::vector<std::string> differences;
    // A hash match found in another archive than the one the record names.
    if (record.archive != place.slot) {
      differences.push_back("fifa.fat puts it in " + SlotName(slots_, record.archive));
    }
    if (record.entry_index != place.index) {
      differences.push_back("fifa.fat gives it entry index " + std::to_string(record.entry_index));
    }
    if (record.unpacked_size != expected.unpacked_size) {
      differences.push_back("fifa.fat records size " + std::to_string(record.unpacked_size) +
                            ", -fix writes " + std::to_string(expected.unpacked_size) +
                            (pattern.size != kKeepSize ? by_pattern : ""));
    }
    if (record.compression != expected.compression) {
      differences.push_back("fifa.fat records it " + CompressionText(record.compression) +
                            ", -fix writes " + CompressionText(expected.compression) +
                            (pattern.compression != kKeepCompression ? by_pattern : ""));
    }
    if (differences.empty()) return;
    std::string what;
    for (const std::string& difference : differences) {
      // All differences go into one problem, joined with "; ".
      what += (what.empty() ? "" : "; ") + difference;
    }
    Add(place.slot, ProblemKind::kRecordDisagrees, place.index, what);
  }

  const FatIndex& fat_;
  const std::vector<CheckedSlot>& slots_;
  std::vector<std::vector<bool>> claimed_;  // per slot, per entry
  std::unordered_multimap<uint64_t, Place> by_hash_;
  IndexProblems result_;
};

// The .bh file -fix writes for slot, or "" when it writes none (no ".big" in
// the name, or the name of another file of the file system).
std::string HeaderFileOf(const std::vector<CheckedSlot>& slots, size_t slot) {
  const std::string header = HeaderFileName(slots[slot].name);
  if (header.empty()) return "";
  const std::string key = UpperCase(header);
  // The comparison ignores case; a header named like fifa.fat or like any slot's archive would
  // overwrite that file, so none is written.
  if (key == "FIFA.FAT") return "";
  for (const CheckedSlot& other : slots) {
    if (UpperCase(other.name) == key) return "";
  }
  return header;
}

}  // namespace

IndexProblems CheckFatRecords(const FatIndex& fat, const std::vector<CheckedSlot>& slots) {
  return RecordMatcher(fat, slots).Run();
}

std::vector<VerifyProblem> CheckHeaderFile(const std::string& fs_dir,
                                           const std::vector<CheckedSlot>& slots, size_t slot) {
  const CheckedSlot& checked = slots[slot];
  // Without a directory there is nothing to encode, and -fix leaves such a slot alone.
  if (!checked.check || !checked.check->directory_read()) return {};
  const std::string header = HeaderFileOf(slots, slot);
  if (header.empty()) return {};
  const std::vector<BigEntry>& entries = checked.check->entries();
  const std::vector<uint8_t> expected = EncodeHeaderFile(entries);
  auto problem = [&](const std::string& what) {
    return std::vector<VerifyProblem>{
        {ProblemKind::kHeaderFileDiffers, header, "", header + " " + what, kRunFix}};
  };
  if (!platform::FileExists(fs_dir + header)) return problem("is missing");

  auto file =
      platform::File::Open(fs_dir + header, platform::OpenMode::kRead, platform::Share::kShared);
  const uint64_t length = file->Size();
  // A length mismatch is reported alone; the bytes are compared only when the lengths agree.
  if (length != expected.size()) {
    return problem("has " + std::to_string(length) + " bytes, -fix writes " +
                   std::to_string(expected.size()) + " for the archive's " +
                   std::to_string(entries.size()) + " entries");
  }
  std::vector<uint8_t> actual(expected.size());
  file->ReadExact(actual.data(), actual.size());
  size_t at = 0;
  while (at < actual.size() && actual[at] == expected[at]) ++at;
  if (at == actual.size()) return {};
  if (at < kBhHeaderSize) return problem("has another header than -fix writes");
  // The offset past the header, divided by the record size, gives the entry: a byte at
  // kBhHeaderSize + 2 * kBhRecordSize + 3 lies in entry 2.
  const size_t index = (at - kBhHeaderSize) / kBhRecordSize;
  std::vector<VerifyProblem> found =
      problem("differs from the archive's directory at entry " + std::to_string(index) + " \"" +
              entries[index].name + "\" (and perhaps later ones)");
  // The entry's name ties the problem to that entry as well as to the .bh file.
  found[0].entry = entries[index].name;
  return found;
}

}  // namespace vestrak
