// What a batch of changes (or a rebuild) does to a BIG archive, worked out
// before a single byte is written: which replacements go in place, whether the
// archive must be rewritten through a temporary file, the rewrite as a list of
// steps, and the directory afterwards. Pure computation on the directory, the
// file length and the new streams' sizes; PlanWriter (plan_writer.h) carries a
// plan out. Planning first lets the writer refuse a batch (a result past the
// 32-bit fields) before anything changes, and lets a rewrite produce the exact
// bytes of "write in place, then rewrite" without touching the archive until
// the finished temporary file replaces it.
#ifndef VESTRAK_FORMATS_BIG_CHANGE_PLAN_H_
#define VESTRAK_FORMATS_BIG_CHANGE_PLAN_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/stream.h"
#include "formats/big_directory.h"

namespace vestrak {

// A replacement (data set) or deletion (data null) of entry index.
struct BigChange {
  int index = 0;
  Stream* data = nullptr;
};

// A new entry: name as passed (escaped form), content.
struct BigAddition {
  std::string name;
  Stream* data = nullptr;
};

// New data written over an entry's old room in the archive file itself.
struct InPlaceWrite {
  int index = -1;      // the entry written
  std::string report;  // "In-BIG replacing: ..."
  Stream* data = nullptr;
  int64_t offset = 0;
  int64_t size = 0;
  int64_t zeros = 0;  // written after the data (at most kMaxInPlacePadding)
  bool cut = false;   // the last entry: the file ends right after the zeros
};

// One step of a rewrite, in output order after the zeroed header area.
struct RewriteStep {
  enum class Kind { kReport, kCopyArchive, kCopyData, kZeros };
  Kind kind = Kind::kZeros;
  int64_t from = 0;        // kCopyArchive: start in the source (see BigPlan)
  int64_t length = 0;      // bytes written (kCopyData: the stream's planned size)
  Stream* data = nullptr;  // kCopyData: copied from position 0
  std::string text;        // kReport
};

struct BigPlan {
  // In-place writes in ascending entry order. With a rewrite they are not done
  // to the archive: the source of kCopyArchive steps is the archive as these
  // writes would leave it (source_cut bytes long), followed by zeros up to
  // source_length.
  std::vector<InPlaceWrite> in_place;
  bool rewrite = false;
  int64_t header_area = 0;  // zeros that open the rewritten file
  std::vector<RewriteStep> steps;
  int64_t source_cut = 0;
  int64_t source_length = 0;
  // The directory afterwards (deleted entries dropped, additions appended) and
  // the archive's length.
  std::vector<BigEntry> entries;
  int64_t final_length = 0;
};

// True when every entry's data begins at or after the end of the previous
// entry's data and the first lies behind the directory: the layout in which
// rooms between offsets are meaningful and in-place writes touch no other entry.
bool HasOrderedData(const std::vector<BigEntry>& entries);

// Plans ApplyChanges. Requires: every entry inside the file (offset >= 0, size
// >= 0, offset + size <= file_length), change indexes valid and distinct,
// addition data set. Rooms are the distance to the next entry's offset (the
// last entry's room is AlignUp of its new size); a replacement that fits is
// written in place, otherwise it and every deletion and addition go through one
// rewrite that copies the unchanged stretches between them. An archive without
// ordered data is instead rewritten entry by entry from each entry's own offset
// and size (an empty batch needs no such care). Raises naming file_name when the result would pass
// kMaxArchiveLength.
BigPlan PlanChanges(const std::string& file_name, const std::vector<BigEntry>& entries,
                    int64_t file_length, std::vector<BigChange> changes,
                    const std::vector<BigAddition>& additions);

// Plans Rebuild: with at least one entry, a rewrite that packs every entry in
// directory order behind AlignUp(directory length), each at a multiple of 256.
// Same requirements and limit as PlanChanges.
BigPlan PlanRebuild(const std::string& file_name, const std::vector<BigEntry>& entries,
                    int64_t file_length);

}  // namespace vestrak

#endif  // VESTRAK_FORMATS_BIG_CHANGE_PLAN_H_
