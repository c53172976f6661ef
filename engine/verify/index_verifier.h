// fifa.fat and the .bh files checked against the archives, as -fix would
// rebuild them from what the archive checks (archive_verifier.h) measured:
// every entry needs a record with its name's hash, its archive and entry index,
// its size and compressed flag after the game patterns -fix applies; every
// record needs an entry; every .bh file must be the bytes -fix writes.
#ifndef VESTRAK_ENGINE_VERIFY_INDEX_VERIFIER_H_
#define VESTRAK_ENGINE_VERIFY_INDEX_VERIFIER_H_

#include <string>
#include <vector>

#include "engine/verify/archive_verifier.h"
#include "engine/verify/verify_report.h"
#include "formats/fat_index.h"

namespace vestrak {

// One archive slot of fifa.fat as the check found it.
struct CheckedSlot {
  std::string name;                     // as fifa.fat names it ("" for an unused slot)
  bool present = false;                 // the file is in the folder
  const ArchiveCheck* check = nullptr;  // its check, when present
};

struct IndexProblems {
  std::vector<VerifyProblem> general;               // records that name no usable slot
  std::vector<std::vector<VerifyProblem>> by_slot;  // one list per slot
};

// Compares the records of fat with the entries of the slots whose directory
// was read. Records of a slot whose archive is there but unreadable are left
// alone (-fix keeps them too); those of a missing archive make one problem.
IndexProblems CheckFatRecords(const FatIndex& fat, const std::vector<CheckedSlot>& slots);

// The .bh file of slots[slot] in fs_dir (which ends with a separator) against
// the bytes -fix writes for it; nothing when -fix writes none for it.
std::vector<VerifyProblem> CheckHeaderFile(const std::string& fs_dir,
                                           const std::vector<CheckedSlot>& slots, size_t slot);

}  // namespace vestrak

#endif  // VESTRAK_ENGINE_VERIFY_INDEX_VERIFIER_H_
