// An open BIG archive (layout in big_format.h): its header fields and directory
// in memory, reading and extracting entries (big_archive.cc), writing and
// rewriting the archive (big_writer.cc) and its .bh header file (bh_file.cc).
//
// Lifecycle: construct with a path (opens nothing), then Open an existing
// archive or CreateNew one; any number of reads, extractions and writes; the
// destructor closes the file and, when it was stored compressed and has been
// written, compresses it again. The object owns its directory and its file
// handle and is not copyable.
//
// Safety: every reader treats the file as untrusted; damage raises
// vestrak::Error naming the file. Rewrites go through a temporary file that
// replaces the archive atomically only once it is complete; on any failure the
// archive and this object stay as they were and the temporary file is removed.
#ifndef VESTRAK_FORMATS_BIG_ARCHIVE_H_
#define VESTRAK_FORMATS_BIG_ARCHIVE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/events.h"
#include "base/stream.h"
#include "formats/big_directory.h"
#include "formats/big_format.h"
#include "formats/fat_index.h"
#include "formats/first_match_index.h"
#include "platform/file.h"
#include "platform/output_guard.h"
#include "platform/replacement_file.h"

namespace vestrak {

struct BigPlan;

// How an archive is opened: to change it, or only to read it (listings,
// extraction), in which case nothing of the file is written, not even its
// read-only attribute, and an archive stored compressed is read through a
// decompressed copy in memory.
enum class BigAccess { kReadWrite, kRead };

class BigArchive {
 public:
  // Stores the path; opens nothing. Reports go to sink (not owned; null: none).
  BigArchive(std::string file_name, MessageSink* sink);
  BigArchive(const BigArchive&) = delete;
  BigArchive& operator=(const BigArchive&) = delete;
  // Closes the file; if it was stored compressed and has been written, compresses
  // it again (a failure there is reported as a warning through the sink and
  // leaves the archive decompressed, which is still a valid archive).
  ~BigArchive();
  // The destructor's two steps apart, for an owner that closes many archives and
  // compresses them again at once: Close closes the file and returns whether it
  // must be compressed again (the destructor then does nothing more); Recompress
  // does that, touching nothing but the file (so it may run on another thread),
  // and returns the warning the destructor would report, or "".
  bool Close();
  std::string Recompress() const;

  // --- reading (big_archive.cc) ---

  // Reads header and directory. Nothing happens for an empty file_name(). For
  // kReadWrite first finishes what a stopped run left: an undo journal of
  // in-place writes beside the archive is rolled back (a warning says so); kRead
  // leaves the journal and reads the archive as the roll-back will leave it
  // (with a warning too). A journal that is damaged or belongs to another
  // archive is refused either way (undo_journal.h). The temporary files a dead
  // run left beside it are the owner's to remove (RemoveStaleReplacementFiles),
  // once per folder. For kReadWrite clears the read-only attribute; an archive
  // stored compressed is read through a decompressed copy in memory and left as
  // it is on disk, attribute included, until the first write decompresses it in
  // place (was_compressed()). Damage is found before any of that, so a damaged
  // archive is refused unchanged. The file stays open exclusive (read-write for
  // kReadWrite once it is written to). Raises "<file> is not a regular .big
  // file" for a wrong magic, and a message naming the file for a damaged
  // directory (an impossible entry count, records running past the end; see
  // ReadDirectory). entries_ stored with offset 0 take the offset of the next
  // entry that has one (or the file length), each with a kNote report. The
  // stream is left where the directory ends.
  void Open(BigAccess access = BigAccess::kReadWrite);
  // 16 plus 9 + name length for every entry whose size is not -1.
  int DirectorySize() const;
  // Index of the first entry named UnescapeName(name) (exact bytes), or -1.
  // Uses a hash index kept by the members that change entries(); a caller that
  // renames entries directly must call InvalidateIndex().
  int FindEntry(const std::string& name) const;
  void InvalidateIndex() { name_index_.Invalidate(); }
  // Positions stream() at the entry's data.
  void SeekEntry(int index);
  // Writes the entry's data to dir + separator + (out_name, or EscapeName(name)
  // when out_name is empty), replacing an existing file (made writable first);
  // decompresses the output when asked and it is compressed. Refuses, writing
  // nothing: an output name that is ".", ".." or holds a path separator, an
  // entry with an empty name, an entry whose data lies outside the archive file,
  // an output that cannot be opened or is a symbolic link (never followed) or
  // not a regular file, and an output that is this archive, any file the run
  // holds open, or a file guard protects, whatever name reaches it ("<output>:
  // is the archive being read; nothing was written"). A write that fails part
  // way removes the output.
  void ExtractEntry(int index, const std::string& dir, bool decompress, const std::string& out_name,
                    const platform::OutputGuard* guard = nullptr);
  // ExtractEntry for every entry in directory order. entries_ that ExtractEntry
  // would refuse are skipped; once every other entry is written, the first
  // refusal is raised. A failure while writing an output is raised at once.
  void ExtractAll(const std::string& dir, bool decompress,
                  const platform::OutputGuard* guard = nullptr);

  // True when the entry's data lies wholly inside the archive file (a size-0
  // entry whose offset equals the file length is inside).
  bool IsEntryInsideFile(int index) const;

  // --- writing (big_writer.cc) ---

  // Makes file_name() an empty archive ("BIGF", archive_size() 16, no entries:
  // its 16-byte header), replacing any file there, and holds it open
  // exclusively. The header is written into a temporary file renamed over the
  // name, so the name never shows a file that is not a whole archive.
  void CreateNew();
  // Writes header and directory at offset 0, first laying down the zeroed header
  // area when zero_fill. Drops entries whose size is -1 and sets entry_count(),
  // header_size() and archive_size() (the file's length).
  void WriteDirectory(bool zero_fill);
  // Creates the temporary file of a rewrite beside the archive as temp_file() (a
  // ReplacementFile: a unique name, held until it replaces the archive), with
  // a report.
  void BeginTempFile();
  // Closes stream(), renames temp_file() atomically over file_name() and reopens stream().
  // If the rename fails the archive is kept, the temporary file removed, stream()
  // reopened and the error raised.
  void CommitTempFile();
  // Rewrites the archive packed: header area of AlignUp(DirectorySize()), every
  // entry in directory order at the next multiple of 256. Refuses (before
  // writing) an archive with an entry outside the file or a result past 2 GiB.
  void Rebuild();
  // Applies a batch: streams[i] is the new content of entry indexes[i] (copied
  // whole from position 0; the caller keeps ownership) or null to delete it;
  // additions are (escaped name, content) appended at the end. Replacements that
  // fit their room are written in place; otherwise the archive is rewritten once
  // through the temporary file. In-place writes are journaled (undo_journal.h):
  // a failure or a stop halfway leaves every entry old. Refuses, before writing anything: index
  // lists that are invalid, repeat an index or differ in length, a null addition, an archive with
  // an entry outside the file, and a result past 2 GiB. An archive whose data order differs from
  // its directory order (or whose entries overlap) is rewritten copying every entry from its own
  // offset and size.
  void ApplyChanges(std::vector<int> indexes, std::vector<vestrak::Stream*> streams,
                    const std::vector<std::pair<std::string, vestrak::Stream*>>& additions);

  // --- .bh header file (bh_file.cc) ---

  // Writes the .bh file of the current directory to path, atomically.
  void WriteHeaderFile(const std::string& path);
  // The same into a replacement prepared earlier, then committed over its target.
  void WriteHeaderFile(platform::ReplacementFile& replacement);

  const std::string& file_name() const { return file_name_; }
  const char* magic() const { return magic_; }
  uint32_t archive_size() const { return archive_size_; }  // the little-endian size field's value
  int32_t entry_count() const { return static_cast<int32_t>(entries_.size()); }
  int32_t header_size() const { return header_size_; }
  // The archive's data: its file, or for an archive stored compressed and opened
  // kRead, a decompressed copy in memory; null while nothing is open.
  vestrak::Stream* stream() const { return stream_.get(); }
  // The temporary file of a rewrite between BeginTempFile and CommitTempFile.
  platform::ReplacementFile* temp_file() const { return temp_file_.get(); }
  // The directory; a caller that renames entries directly must call InvalidateIndex().
  const std::vector<BigEntry>& entries() const { return entries_; }
  std::vector<BigEntry>& entries() { return entries_; }
  // The owner's label; never used here.
  const std::string& id() const { return id_; }
  void set_id(std::string id) { id_ = std::move(id); }
  // The file was compressed when it was opened.
  bool stored_compressed() const { return stored_compressed_; }
  // The file was stored compressed and has been decompressed in place to be
  // written: Close compresses it again.
  bool was_compressed() const { return was_compressed_; }

 private:
  friend FatRecord ReadEntryInfo(const BigArchive& big, int index);

  std::string file_name_;
  char magic_[4] = {0, 0, 0, 0};
  uint32_t archive_size_ = 0;
  int32_t header_size_ = 0;
  std::unique_ptr<vestrak::Stream> stream_;
  std::unique_ptr<platform::ReplacementFile> temp_file_;
  std::vector<BigEntry> entries_;
  std::string id_;
  bool stored_compressed_ = false;
  bool was_compressed_ = false;
  // While an archive stored compressed and opened kReadWrite is read from its
  // copy in memory: the file, held so no other run takes it.
  std::unique_ptr<platform::File> held_file_;
  MessageSink* sink_;

  void Report(MessageKind kind, const std::string& text) const;
  vestrak::Stream& OpenStream() const;  // stream_, or raises when none is open
  // The archive's file, or raises when it is not open for writing. An archive
  // stored compressed is decompressed in place first.
  platform::File& WritableFile();
  // Rolls back an undo journal left beside the archive by a stopped run.
  void FinishStoppedRun();
  void ApplyInPlace(BigPlan& plan);
  // Why ExtractEntry would refuse the entry before opening its output, or "".
  std::string ExtractionProblem(int index, const std::string& out_name) const;
  // ExtractEntry, returning its refusal ("" once the entry is written) instead
  // of raising it; write failures are raised.
  std::string TryExtract(int index, const std::string& dir, bool decompress,
                         const std::string& out_name, const platform::OutputGuard* guard);
  // What the file of identity is when an extraction must not write it, or "".
  std::string OutputConflict(const platform::FileIdentity& identity,
                             const platform::OutputGuard* guard,
                             const platform::File* output) const;
  // Raises naming the first entry whose data is not inside the file.
  void RequireEntriesInsideFile(const char* operation) const;
  void RunRewrite(const BigPlan& plan);
  void DiscardTempFile() noexcept;

  bool read_only_ = false;
  // The archive file's identity when stream() is a copy in memory.
  std::optional<platform::FileIdentity> read_identity_;
  // First index of each name in entries(); see FindEntry.
  mutable FirstMatchIndex<std::string> name_index_;
};

// Measures one entry for fifa.fat: hash = NameHash(name), entry_index = index,
// and, when the data starts 0x10 0xFB and size > 3, compression 1 with the
// 24-bit big-endian size that follows as unpacked_size; otherwise compression 0
// and unpacked_size = size. Every other byte is 0. Data cut short by the end of
// the file measures as raw with the stored size. The stream's position stays.
FatRecord ReadEntryInfo(const BigArchive& big, int index);

}  // namespace vestrak

#endif  // VESTRAK_FORMATS_BIG_ARCHIVE_H_
