/*
 * Maps each ProblemKind to the short name printed for it and splits notes from problems.
 * ProblemCount counts the entries whose kind is not a note, and NoteCount takes the rest, so the
 * two always add up to problems.size().
 */
#include "engine/verify/verify_report.h"

#include <algorithm>

namespace vestrak {

const char* ProblemName(ProblemKind kind) {
  switch (kind) {
    case ProblemKind::kStoppedRun:
      return "stopped-run";
    case ProblemKind::kBadFat:
      return "bad-fat";
    case ProblemKind::kBadDirectory:
      return "bad-directory";
    case ProblemKind::kTruncatedArchive:
      return "truncated-archive";
    case ProblemKind::kEntryOutsideFile:
      return "entry-outside-file";
    case ProblemKind::kOverlappingEntries:
      return "overlapping-entries";
    case ProblemKind::kReadError:
      return "read-error";
    case ProblemKind::kUndecodable:
      return "undecodable-entry";
    case ProblemKind::kWrongDecodedSize:
      return "wrong-decoded-size";
    case ProblemKind::kRecordDisagrees:
      return "record-disagrees";
    case ProblemKind::kRecordWithoutEntry:
      return "record-without-entry";
    case ProblemKind::kEntryWithoutRecord:
      return "entry-without-record";
    case ProblemKind::kHeaderFileDiffers:
      return "bh-differs";
    case ProblemKind::kTextureWithoutHash:
      return "texture-without-hash";
  }
  // Reached only for a value that matches no enumerator, such as an integer cast to ProblemKind;
  // every named kind returns above.
  return "unknown";
}

// Only kTextureWithoutHash is a note; a new note kind must be added here, or ProblemCount will
// count it as damage.
bool IsNote(ProblemKind kind) { return kind == ProblemKind::kTextureWithoutHash; }

size_t VerifyReport::ProblemCount() const {
  return static_cast<size_t>(std::count_if(problems.begin(), problems.end(),
                                           [](const VerifyProblem& p) { return !IsNote(p.kind); }));
}

// Example: 5 problems, one of them a texture note, give ProblemCount 4 and NoteCount 1.
size_t VerifyReport::NoteCount() const { return problems.size() - ProblemCount(); }

}  // namespace vestrak
