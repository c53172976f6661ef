// What a check of a file system or a BIG archive found (file_system_verifier.h):
// one VerifyProblem per thing that is wrong, each of a named kind, and the
// counts of what was checked. The driver prints it; nothing here prints.
#ifndef VESTRAK_ENGINE_VERIFY_VERIFY_REPORT_H_
#define VESTRAK_ENGINE_VERIFY_VERIFY_REPORT_H_

#include <cstdint>
#include <string>
#include <vector>

namespace vestrak {

enum class ProblemKind {
  // fifa.fat and the run journals
  kStoppedRun,  // a run stopped halfway: its journal is still there
  kBadFat,      // fifa.fat cannot be read, or is cut short
  // an archive's own bytes
  kBadDirectory,        // header or directory unreadable (wrong magic, cut short, ...)
  kTruncatedArchive,    // the file ends before the data of its last entries
  kEntryOutsideFile,    // one entry's data lies past the end of the file
  kOverlappingEntries,  // one entry's data begins inside another's
  kReadError,           // the system failed to read the file
  kUndecodable,         // a compressed entry's data is damaged
  kWrongDecodedSize,    // a compressed entry decodes to another size than it declares
  // fifa.fat and the .bh files against the archives
  kRecordDisagrees,     // a record's hash, archive, entry, size or compressed flag
  kRecordWithoutEntry,  // a record no entry of the archives answers to
  kEntryWithoutRecord,  // an entry fifa.fat has no record for
  kHeaderFileDiffers,   // a .bh file missing or unlike what -fix writes
  // notes: worth knowing, not damage
  kTextureWithoutHash,  // an FSH texture without a hash text
};

// The kind's name as printed: "truncated-archive", "entry-outside-file", ...
const char* ProblemName(ProblemKind kind);
// Notes are shown but do not make a check fail.
bool IsNote(ProblemKind kind);

struct VerifyProblem {
  ProblemKind kind;
  std::string file;    // "fifa.fat", "zdata_01.big", "zdata_01.bh", or the BIG file's path
  std::string entry;   // the entry's stored name; "" when the problem is the file's own
  std::string what;    // what is wrong, naming the entry by index and name where there is one
  std::string action;  // what to do about it
};

struct VerifyReport {
  std::vector<VerifyProblem> problems;  // fifa.fat first, then archive by archive
  uint64_t archives = 0;                // archives checked
  uint64_t entries = 0;                 // entries of the archives whose directory could be read
  uint64_t bytes = 0;                   // bytes of the archives read

  size_t ProblemCount() const;  // without the notes
  size_t NoteCount() const;
};

}  // namespace vestrak

#endif  // VESTRAK_ENGINE_VERIFY_VERIFY_REPORT_H_
