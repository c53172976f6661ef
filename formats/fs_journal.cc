/*
 * Writes, finds and removes the run journal of a file system directory. FsJournal builds the full
 * text in memory, creates the file as new with exclusive sharing and syncs it before returning,
 * then keeps the handle open until Finish closes and deletes it. FindStoppedRunJournal opens an
 * existing journal with exclusive sharing, which fails while a running run still holds it, and
 * parses whatever lines it can read. RemoveStoppedRunJournal deletes that journal once the repair
 * is done.
 */
#include "formats/fs_journal.h"

#include "base/error.h"
#include "platform/file_system.h"

namespace vestrak {

namespace {

constexpr char kFirstLine[] = "vestrak file-system journal";
constexpr char kGamePrefix[] = "game ";
constexpr char kHeadersPrefix[] = "bh ";
constexpr char kArchivePrefix[] = "archive ";
constexpr char kCreatedPrefix[] = "new ";
// A journal names a few dozen archives; anything far larger is not one.
constexpr uint64_t kMaxJournalSize = 1 << 20;

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

FsJournalContent ParseJournal(const std::string& text) {
  FsJournalContent content;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    // The CR is dropped so values compare exactly. The first line, "end" and unknown lines match
    // no prefix and are skipped.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    at = end + 1;
    if (StartsWith(line, kGamePrefix)) {
      // A repeated game line keeps its last value, while archive and new lines all accumulate.
      content.game_type = line.substr(sizeof kGamePrefix - 1);
    } else if (StartsWith(line, kHeadersPrefix)) {
      // Anything other than "no" counts as yes, matching the default of true when the line is
      // missing.
      content.write_headers = line.substr(sizeof kHeadersPrefix - 1) != "no";
    } else if (StartsWith(line, kArchivePrefix)) {
      content.archives.push_back(line.substr(sizeof kArchivePrefix - 1));
    } else if (StartsWith(line, kCreatedPrefix)) {
      content.created.push_back(line.substr(sizeof kCreatedPrefix - 1));
    }
  }
  return content;
}

}  // namespace

std::string FsJournalPath(const std::string& fs_dir) { return fs_dir + "fifa.fat.journal"; }

FsJournal::FsJournal(const std::string& fs_dir, const FsJournalContent& content)
    : path_(FsJournalPath(fs_dir)) {
  std::string text = std::string(kFirstLine) + "\r\n";
  text += kGamePrefix + content.game_type + "\r\n";
  text += std::string(kHeadersPrefix) + (content.write_headers ? "yes" : "no") + "\r\n";
  for (const std::string& archive : content.archives) text += kArchivePrefix + archive + "\r\n";
  for (const std::string& archive : content.created) text += kCreatedPrefix + archive + "\r\n";
  text += "end\r\n";
  // kCreateNew fails when a journal exists already, so a stopped run's journal is never
  // overwritten.
  file_ = platform::File::Open(path_, platform::OpenMode::kCreateNew, platform::Share::kExclusive);
  try {
    file_->Write(text.data(), text.size());
    file_->Sync();
  } catch (...) {
    // The handle is released before the delete, since it holds the file exclusively.
    file_.reset();
    platform::TryDeleteFile(path_);  // the archives are untouched yet
    throw;
  }
}

FsJournal::~FsJournal() = default;

void FsJournal::Finish() {
  // Closing first releases the exclusive hold, so the delete can succeed.
  file_.reset();
  platform::DeleteFileOrThrow(path_);
}

std::optional<FsJournalContent> FindStoppedRunJournal(const std::string& fs_dir) {
  const std::string path = FsJournalPath(fs_dir);
  if (!platform::FileExists(path)) return std::nullopt;
  std::unique_ptr<platform::File> file;
  try {
    file = platform::File::Open(path, platform::OpenMode::kRead, platform::Share::kExclusive);
  } catch (const std::exception& e) {
    throw Error(std::string(e.what()) +
                "; if another run is changing this file system, run again when it has finished");
  }
  // At most 1 MiB is read, and a shorter read shrinks text to the bytes actually returned, so a
  // cut-off journal still parses.
  const uint64_t size = std::min(file->Size(), kMaxJournalSize);
  std::string text(static_cast<size_t>(size), '\0');
  text.resize(file->Read(text.data(), text.size()));
  return ParseJournal(text);
}

void RemoveStoppedRunJournal(const std::string& fs_dir) {
  platform::DeleteFileOrThrow(FsJournalPath(fs_dir));
}

}  // namespace vestrak
