// The undo journal of an archive's in-place writes. Before a batch overwrites
// bytes of an archive in place, the bytes it will overwrite and the archive's
// length are saved beside it in "<archive>.undo" and flushed; once the archive
// itself is flushed, the journal is removed. A journal found when the archive is
// opened means a run stopped halfway through such a batch: rolling it back puts
// the saved bytes back, so every entry is the old one again, never half old and
// half new.
//
//   offset 0   "VTKUNDO2"
//          8   archive length before the batch   uint64
//         16   archive length after the batch    uint64
//         24   region count R                    uint32
//         28   head length H                     uint32
//         32   H bytes: the archive's first bytes after the batch (its new
//              directory)
//     32 + H   R regions: offset uint64, length uint64, then length bytes
//    end - 24  "COMPLETE", the journal's length up to here (uint64), and the
//              64-bit FNV-1a hash of those bytes (uint64)
//
// Integers are little-endian. The journal is flushed once, whole; the archive is
// touched only after that. A journal whose trailer is missing or whose hash
// does not match was cut short before the archive was touched, and is discarded.
//
// A journal is used only on the archive it was written for. A batch moves the
// archive's length from the length before to the length after, and its first H
// bytes from the saved ones to the head; an archive whose length lies outside
// that span, or one of whose first H bytes is neither the old nor the new one,
// is another archive (one put back from a backup, a new one), and its journal
// is refused. So is a journal of the first format ("VTKUNDO1"), which records
// nothing that ties it to its archive.
#ifndef VESTRAK_FORMATS_UNDO_JOURNAL_H_
#define VESTRAK_FORMATS_UNDO_JOURNAL_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/stream.h"
#include "platform/file.h"

namespace vestrak {

std::string UndoJournalPath(const std::string& archive_path);

// A stretch of the archive a batch will overwrite.
struct UndoRegion {
  uint64_t offset = 0;
  uint64_t length = 0;
};

// What the archive will be once the batch is written: its length and its
// first bytes (the directory the batch writes).
struct UndoTarget {
  uint64_t length = 0;
  std::vector<uint8_t> head;
};

class UndoJournal {
 public:
  // Saves archive's length and the current bytes of every region (clipped to
  // that length) in UndoJournalPath(archive_path), with target, flushed to disk.
  // Raises when the journal cannot be written completely, leaving no journal
  // and the archive untouched.
  UndoJournal(platform::File& archive, const std::string& archive_path,
              const std::vector<UndoRegion>& regions, const UndoTarget& target);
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
// for writing). Raises naming the journal, which then stays with the archive
// unchanged, when it is damaged in a way that leaves doubt (its regions run past
// the archive's old length or its own end; the old length reaches past both the
// archive and the saved bytes), when it belongs to another archive, and when it
// has the first format.
UndoOutcome RollBackUndoJournal(const std::string& archive_path, platform::File& archive);

// For readers, which change nothing: when archive_path has a complete journal,
// a read-only stream of the archive as RollBackUndoJournal would leave it (the
// saved bytes over archive's, its old length), which takes archive over; else
// null, archive left to the caller (a journal cut short stays where it is).
// Raises as RollBackUndoJournal does, writing nothing.
std::unique_ptr<Stream> ReadThroughUndoJournal(const std::string& archive_path,
                                               std::unique_ptr<platform::File>& archive);

}  // namespace vestrak

#endif  // VESTRAK_FORMATS_UNDO_JOURNAL_H_
