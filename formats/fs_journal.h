// The journal of a run that changes a file system's archives. It is written
// beside fifa.fat and flushed before the first archive changes, held open (and
// so locked) while the run goes on, and removed once fifa.fat and the .bh files
// agree with the archives again. A journal found by a later run means a run
// stopped in between: fifa.fat and the .bh files may disagree with the
// archives and must be rebuilt from them.
//
// A text of CR LF lines:
//   vestrak file-system journal
//   game <game type>         the game pattern table the run used for fifa.fat
//   bh <yes|no>              whether the run writes .bh files
//   archive <name>           one line per archive the run changes
//   new <name>               one line per archive among them that the run creates
//   end
// Anything else, or a journal cut short, still counts as a stopped run; the
// lines that could be read are used.
#ifndef VESTRAK_FORMATS_FS_JOURNAL_H_
#define VESTRAK_FORMATS_FS_JOURNAL_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file.h"

namespace vestrak {

struct FsJournalContent {
  std::string game_type;  // "" when the journal did not say
  bool write_headers = true;
  std::vector<std::string> archives;
  std::vector<std::string> created;  // archives the run creates (named in archives too)
};

std::string FsJournalPath(const std::string& fs_dir);  // fs_dir ends with a separator

class FsJournal {
 public:
  // Creates the journal of fs_dir with content, flushed; it stays held until
  // Finish. Raises when it exists already or cannot be written (a partial one is
  // removed).
  FsJournal(const std::string& fs_dir, const FsJournalContent& content);
  FsJournal(const FsJournal&) = delete;
  FsJournal& operator=(const FsJournal&) = delete;
  // An unfinished journal stays on disk for the next run.
  ~FsJournal();
  // Removes the journal: fifa.fat and the .bh files are written.
  void Finish();

 private:
  std::string path_;
  std::unique_ptr<platform::File> file_;
};

// The journal a stopped run left in fs_dir, or nothing. Raises "<journal>:
// another run is changing this file system ..." while a running run holds it.
std::optional<FsJournalContent> FindStoppedRunJournal(const std::string& fs_dir);
// Removes the journal FindStoppedRunJournal found, once its repair is done.
void RemoveStoppedRunJournal(const std::string& fs_dir);

}  // namespace vestrak

#endif  // VESTRAK_FORMATS_FS_JOURNAL_H_
