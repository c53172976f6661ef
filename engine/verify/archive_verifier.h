// The check of one BIG archive's own bytes: its header and directory, where its
// entries lie (big_layout.h), and the content of every entry that can be
// checked: compressed data must decode to the size it declares, and an FSH
// texture should carry a hash text (a note when it does not). It also measures
// every entry as the rebuild of fifa.fat does, for the checks of fifa.fat and
// the .bh files (index_verifier.h).
//
// The archive is read once, front to back, in large chunks; entries are taken
// in the order of their data. Decoding runs on the pool's threads while the
// reading goes on; each job costs the pool the bytes it holds (the entry, and
// for a compressed one its decoded size), so the pool's bound keeps memory from
// growing with the archive (an entry held is at most what a compressed entry of
// the largest declared size can need; a texture larger than that is not looked
// into). Nothing is written, locked or repaired: an archive left by a stopped
// run is checked as rolling back its undo journal will leave it, the journal
// left where it is (one that cannot be used is a problem, and the archive is
// then checked as it lies on disk).
#ifndef VESTRAK_ENGINE_VERIFY_ARCHIVE_VERIFIER_H_
#define VESTRAK_ENGINE_VERIFY_ARCHIVE_VERIFIER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/thread_pool.h"
#include "engine/verify/verify_report.h"
#include "formats/big_directory.h"
#include "formats/fat_index.h"

namespace vestrak {

class SequentialReader;

class ArchiveCheck {
 public:
  ArchiveCheck(const ArchiveCheck&) = delete;
  ArchiveCheck& operator=(const ArchiveCheck&) = delete;

  // Reads the archive at path, naming it label in problems, and hands the
  // entries to decode to pool. Never raises for anything in the file: damage
  // and read errors become problems. The result receives the pool's findings
  // until the caller's pool.Wait(); call TakeProblems only after that.
  static std::unique_ptr<ArchiveCheck> Start(const std::string& path, const std::string& label,
                                             ThreadPool& pool);

  // Whether the header and directory could be read: without them there are
  // no entries, and -fix leaves the archive's fifa.fat records as they are.
  bool directory_read() const { return directory_read_; }
  // The directory, entries stored with offset 0 given the offset every open gives them.
  const std::vector<BigEntry>& entries() const { return entries_; }
  // Per entry: what ReadEntryInfo measures (hash, index, size, compressed flag).
  const std::vector<FatRecord>& measured() const { return measured_; }
  uint64_t bytes() const { return bytes_; }
  // The problems found, in the order of the data in the file; once.
  std::vector<VerifyProblem> TakeProblems();

 private:
  explicit ArchiveCheck(std::string label) : label_(std::move(label)) {}
  void Read(const std::string& path, ThreadPool& pool);
  void Add(ProblemKind kind, int index, std::string what, std::string action);
  void CheckContent(ThreadPool& pool, SequentialReader& reader, uint64_t length);
  VerifyProblem EntryProblem(ProblemKind kind, int index, const std::string& what,
                             const std::string& action) const;

  std::string label_;
  bool directory_read_ = false;
  std::vector<BigEntry> entries_;
  std::vector<FatRecord> measured_;
  uint64_t bytes_ = 0;
  std::vector<VerifyProblem> problems_;
  // Filled by the pool's jobs, one slot per entry in data order (null: nothing found).
  std::vector<std::unique_ptr<VerifyProblem>> content_;
};

}  // namespace vestrak

#endif  // VESTRAK_ENGINE_VERIFY_ARCHIVE_VERIFIER_H_
