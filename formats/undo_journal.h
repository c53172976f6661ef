// The undo journal of an archive's in-place writes. Before a batch overwrites
// bytes of an archive in place, the bytes it will overwrite and the archive's
// length are saved beside it in "<archive>.undo" and flushed; once the archive
// itself is flushed, the journal is removed. A journal found when the archive is
// opened means a run stopped halfway through such a batch: rolling it back puts
// the saved bytes back, so every entry is the old one again, never half old and
// half new.
//
//   offset 0   "VTKUNDO1"
//          8   archive length before the batch   uint64
//         16   region count R                    uint32
//         20   R regions: offset uint64, length uint64, then length bytes
//    end - 24  "COMPLETE", the journal's length up to here (uint64), and the
//              64-bit FNV-1a hash of those bytes (uint64)
//
// Integers are little-endian. The journal is flushed once, whole; the archive is
// touched only after that. A journal whose trailer is missing or whose hash
// does not match was cut short before the archive was touched, and is discarded.
#ifndef VESTRAK_FORMATS_UNDO_JOURNAL_H_
#define VESTRAK_FORMATS_UNDO_JOURNAL_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"

namespace vestrak {

std::string UndoJournalPath(const std::string& archive_path);

// A stretch of the archive a batch will overwrite.
struct UndoRegion {
  uint64_t offset = 0;
  uint64_t length = 0;
};

class UndoJournal {
 public:
  // Saves archive's length and the current bytes of every region (clipped to
  // that length) in UndoJournalPath(archive_path), flushed to disk. Raises when
  // the journal cannot be written completely, leaving no journal and the archive
  // untouched.
  UndoJournal(platform::File& archive, const std::string& archive_path,
              const std::vector<UndoRegion>& regions);
  // A journal neither finished nor rolled back stays on disk for the next run.
  ~UndoJournal();
  UndoJournal(const UndoJournal&) = delete;
  UndoJournal& operator=(const UndoJournal&) = delete;

  // The batch is on disk (the caller flushed the archive): removes the journal.
  void Finish();
  // Puts the saved bytes back into archive and flushes it, then removes the
  // journal. Raises when that fails; the journal then stays for the next run.
  void RollBack(platform::File& archive);

 private:
  std::string path_;
  std::unique_ptr<platform::File> file_;
};

enum class UndoOutcome {
  kNoJournal,
  kRolledBack,  // a complete journal was found and its bytes put back
  kDiscarded,   // a journal cut short before the archive was touched was removed
};

// Rolls back the journal of archive_path, if there is one, into archive (open
// for writing). Raises naming the journal when it is damaged in a way that
// leaves doubt (its regions run past the archive's old length or its own end);
// the journal then stays and the archive is unchanged.
UndoOutcome RollBackUndoJournal(const std::string& archive_path, platform::File& archive);

}  // namespace vestrak

#endif  // VESTRAK_FORMATS_UNDO_JOURNAL_H_
