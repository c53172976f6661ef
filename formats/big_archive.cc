/*
 * Reads BIG archives, extracts their entries and manages the open file that later writes go
 * through. Open checks the header and directory before touching anything, then picks what stream_
 * holds: a decompressed or journal-corrected copy for readers, an in-memory copy backed by
 * held_file_ for a compressed archive opened to write, or the file itself reopened read-write.
 * WritableFile turns that in-memory copy into the real file on the first write and sets
 * was_compressed_, so Close and the destructor compress it again. Every extraction goes through
 * TryExtract, which checks the entry with ExtractionProblem and the output with OutputConflict,
 * both before and after opening it.
 */
#include "formats/big_archive.h"

#include <cstring>

#include "base/error.h"
#include "codecs/refpack.h"
#include "formats/compressed_file.h"
#include "formats/undo_journal.h"
#include "platform/file_system.h"
#include "platform/replacement_file.h"

namespace vestrak {

namespace {

// The two leading bytes that ReadEntryInfo compares an entry's data against to decide whether a
// 24-bit size follows.
constexpr uint8_t kCompressedMark[2] = {0x10, 0xFB};

std::string EntryLabel(const BigArchive& big, int index) {
  return big.file_name() + ": entry " + std::to_string(index) + " \"" +
         big.entries()[static_cast<size_t>(index)].name + "\"";
}

// An output name that would leave the target directory or name it.
bool IsUnsafeOutputName(const std::string& name) {
  // Any separator is refused, so an entry name can never create or reach a subdirectory, and "."
  // or ".." would name the target directory itself or its parent.
  if (name.empty() || name == "." || name == "..") return true;
  for (char c : name) {
    if (platform::IsSeparator(c)) return true;
  }
  return false;
}

}  // namespace

BigArchive::BigArchive(std::string file_name, MessageSink* sink)
    : file_name_(std::move(file_name)), sink_(sink) {}

BigArchive::~BigArchive() {
  // Close returns false when no recompression is owed, including when an owner already called
  // Close, so recompression runs at most once; its failure is only reported, never raised from the
  // destructor.
  if (!Close()) return;
  if (std::string warning = Recompress(); !warning.empty()) Report(MessageKind::kWarning, warning);
}

bool BigArchive::Close() {
  DiscardTempFile();
  stream_.reset();
  held_file_.reset();
  // The flag is read and then cleared, so a second Close returns false and the archive is not
  // compressed twice.
  const bool compress_again = was_compressed_;
  was_compressed_ = false;
  return compress_again;
}

std::string BigArchive::Recompress() const {
  try {
    // Any exception becomes the returned warning text, which lets Recompress run where raising is
    // unwanted, such as the destructor.
    CompressFile(file_name_);
  } catch (const std::exception& e) {
    // Only reported: the decompressed archive stays valid on disk.
    return file_name_ + " could not be compressed again: " + e.what();
  }
  return "";
}

void BigArchive::Report(MessageKind kind, const std::string& text) const {
  ReportTo(sink_, kind, text);
}

vestrak::Stream& BigArchive::OpenStream() const {
  if (!stream_) throw Error(file_name_ + ": archive is not open");
  return *stream_;
}

platform::File& BigArchive::WritableFile() {
  // held_file_ is set only by Open's compressed read-write branch; it is released before the
  // atomic write so its exclusive handle does not block replacing the file, and the copy's
  // position is carried over so a caller positioned by SeekEntry continues at the same offset.
  if (held_file_ && !read_only_) {
    // The first write to an archive stored compressed: its decompressed copy
    // becomes the file, which Close compresses again.
    auto& copy = dynamic_cast<MemoryStream&>(OpenStream());
    const uint64_t position = copy.Position();
    held_file_.reset();
    platform::ClearReadOnly(file_name_);
    platform::WriteFileAtomically(file_name_, copy.data().data(), copy.data().size());
    was_compressed_ = true;
    stream_ = platform::File::Open(file_name_, platform::OpenMode::kReadWrite,
                                   platform::Share::kExclusive);
    stream_->Seek(position);
  }
  // A memory copy or a journaled stream is not a platform::File, so the cast yields null and the
  // write is refused.
  auto* file = dynamic_cast<platform::File*>(&OpenStream());
  if (!file || read_only_) throw Error(file_name_ + ": archive is open for reading only");
  return *file;
}

void BigArchive::FinishStoppedRun() {
  if (!platform::FileExists(UndoJournalPath(file_name_))) return;
  // The attribute is cleared only for the roll-back and put back on both the success path and the
  // failure path.
  bool read_only = platform::IsReadOnly(file_name_);
  if (read_only) platform::ClearReadOnly(file_name_);
  UndoOutcome outcome;
  try {
    auto file = platform::File::Open(file_name_, platform::OpenMode::kReadWrite,
                                     platform::Share::kExclusive);
    outcome = RollBackUndoJournal(file_name_, *file);
  } catch (...) {
    // A refused journal leaves the archive as it was, attribute included.
    if (read_only) {
      try {
        platform::SetReadOnly(file_name_);
      } catch (...) {
        // The refusal is what the caller needs to hear about.
      }
    }
    // The original refusal is rethrown; a failure to restore the attribute is deliberately
    // swallowed so it cannot hide that refusal.
    throw;
  }
  if (read_only) platform::SetReadOnly(file_name_);
  // Any outcome other than kRolledBack produces no warning.
  if (outcome == UndoOutcome::kRolledBack) {
    Report(MessageKind::kWarning,
           file_name_ +
               ": an earlier run stopped while it wrote into this archive; its "
               "unfinished changes were rolled back");
  }
}

void BigArchive::Open(BigAccess access) {
  // With an empty name stream_ stays null, so later reads raise "archive is not open".
  if (file_name_.empty()) return;
  read_only_ = access == BigAccess::kRead;
  // The roll-back runs before the file is opened for reading, so the directory read below sees the
  // restored archive.
  if (!read_only_) FinishStoppedRun();
  // The directory is read and checked before anything of the file changes, so
  // a damaged archive is refused as it is.
  auto file =
      platform::File::Open(file_name_, platform::OpenMode::kRead, platform::Share::kExclusive);
  const platform::FileIdentity identity = file->Identity();
  // A reader leaves a stopped run's journal to the next run that changes the
  // archive, and reads the archive as that run's roll-back will leave it.
  std::unique_ptr<vestrak::Stream> journaled;
  if (read_only_) journaled = ReadThroughUndoJournal(file_name_, file);
  if (journaled) {
    Report(MessageKind::kWarning,
           file_name_ +
               ": an earlier run stopped while it wrote into this archive; it is read as it will "
               "be once its unfinished changes are rolled back, which the next run that changes "
               "it (or -fix) does first");
  }
  vestrak::Stream& read = journaled ? *journaled : *file;
  std::unique_ptr<vestrak::Stream> source;
  if (IsCompressedStream(read)) {
    auto copy = std::make_unique<MemoryStream>();
    DecompressStream(read, *copy);
    source = std::move(copy);
  } else if (journaled) {
    source = std::move(journaled);
  } else {
    source = std::move(file);
  }
  uint8_t bytes[kBigHeaderSize];
  size_t got = source->Read(bytes, sizeof bytes);
  // The magic is checked before the length: a short file without the magic gets the "not a regular
  // .big" message, while one of 4 to 15 bytes that has the magic gets the "cut short" message, for
  // example "(10 of 16 bytes)".
  if (got < 4 || !BigHeader::Decode(bytes).HasBigMagic()) {
    throw Error(file_name_ + " is not a regular .big file");
  }
  if (got < sizeof bytes) {
    throw Error(file_name_ + ": header cut short (" + std::to_string(got) + " of 16 bytes)");
  }
  BigHeader header = BigHeader::Decode(bytes);
  std::vector<BigEntry> entries =
      ReadDirectory(*source, header.entry_count, file_name_, header.header_size);
  // The decompressing branch never moves file, so stored_compressed_ comes out true there; the
  // plain-file branch moves file into source, which leaves it false.
  stored_compressed_ = file != nullptr;
  if (read_only_) {
    read_identity_ = identity;
    stream_ = std::move(source);
  } else if (stored_compressed_) {
    // Read from memory until something is written: an archive the run leaves
    // alone is not written at all, its attribute untouched.
    read_identity_ = file->Identity();
    held_file_ = std::move(file);
    stream_ = std::move(source);
  } else {
    // The reading handle is exclusive, so it must be closed before the same file can be reopened
    // read-write; the seek keeps the stream where the directory ends.
    const uint64_t directory_end = source->Position();
    source.reset();
    file.reset();
    platform::ClearReadOnly(file_name_);
    stream_ = platform::File::Open(file_name_, platform::OpenMode::kReadWrite,
                                   platform::Share::kExclusive);
    stream_->Seek(directory_end);
  }

  std::memcpy(magic_, header.magic, 4);
  archive_size_ = header.archive_size;
  header_size_ = header.header_size;
  entries_ = std::move(entries);
  // entries_ was replaced, so the name index built from the old directory is stale.
  InvalidateIndex();

  // An entry stored with offset 0 takes the offset of the next entry that has
  // one, or the end of the file; the file is corrected at the next directory write.
  int64_t end = static_cast<int64_t>(stream_->Size());
  // The walk runs backwards so each zero offset takes the nearest later non-zero one: with offsets
  // 100, 0, 0, 400 both zeros become 400, and a trailing 0 takes the stream's size, which for a
  // compressed archive is the decompressed length.
  for (size_t i = entries_.size(); i-- > 0;) {
    BigEntry& entry = entries_[i];
    if (entry.offset != 0) {
      end = entry.offset;
    } else {
      entry.offset = static_cast<int32_t>(end);
      Report(MessageKind::kNote, "File offset corrected for " + entry.name + " in " + file_name_);
    }
  }
}

int BigArchive::DirectorySize() const { return static_cast<int>(DirectoryLength(entries_)); }

int BigArchive::FindEntry(const std::string& name) const {
  // The name is unescaped first, so callers pass the escaped form that extraction writes.
  return name_index_.Find(entries_, UnescapeName(name),
                          [](const BigEntry& entry) -> const std::string& { return entry.name; });
}

void BigArchive::SeekEntry(int index) {
  if (index < 0 || static_cast<size_t>(index) >= entries_.size()) {
    throw Error(file_name_ + ": no entry " + std::to_string(index));
  }
  // Going through uint32 keeps a negative stored offset from sign-extending: -1 seeks to
  // 4294967295 and not to a huge 64-bit value.
  OpenStream().Seek(
      static_cast<uint64_t>(static_cast<uint32_t>(entries_[static_cast<size_t>(index)].offset)));
}

bool BigArchive::IsEntryInsideFile(int index) const {
  const BigEntry& entry = entries_.at(static_cast<size_t>(index));
  // The sum is taken in int64 so it cannot overflow; offset 1000 with size 0 in a 1000-byte file
  // counts as inside.
  if (entry.offset < 0 || entry.size < 0) return false;
  return static_cast<int64_t>(entry.offset) + entry.size <=
         static_cast<int64_t>(OpenStream().Size());
}

std::string BigArchive::ExtractionProblem(int index, const std::string& out_name) const {
  if (index < 0 || static_cast<size_t>(index) >= entries_.size()) {
    return file_name_ + ": no entry " + std::to_string(index) + " to extract";
  }
  const BigEntry& entry = entries_[static_cast<size_t>(index)];
  const std::string name = out_name.empty() ? EscapeName(entry.name) : out_name;
  if (IsUnsafeOutputName(name)) {
    return EntryLabel(*this, index) + ": cannot extract to the file name \"" + name + "\"";
  }
  if (!IsEntryInsideFile(index)) {
    return EntryLabel(*this, index) + " lies outside the file (offset " +
           std::to_string(static_cast<uint32_t>(entry.offset)) + ", size " +
           std::to_string(static_cast<uint32_t>(entry.size)) + ", file length " +
           std::to_string(OpenStream().Size()) + ")";
  }
  return "";
}

std::string BigArchive::OutputConflict(const platform::FileIdentity& identity,
                                       const platform::OutputGuard* guard,
                                       const platform::File* output) const {
  // An open file gives its live identity; a memory copy falls back to read_identity_, which may be
  // empty, and then only the guard is asked.
  const auto* file = dynamic_cast<const platform::File*>(stream_.get());
  const std::optional<platform::FileIdentity> archive =
      file != nullptr ? file->Identity() : read_identity_;
  if (archive && identity == *archive) return "the archive being read";
  // One default guard is shared by every call without a caller's guard; per the header it still
  // refuses files the run holds open.
  static const platform::OutputGuard kOpenFilesOnly;
  return (guard != nullptr ? *guard : kOpenFilesOnly).Conflict(identity, output);
}

std::string BigArchive::TryExtract(int index, const std::string& dir, bool decompress,
                                   const std::string& out_name,
                                   const platform::OutputGuard* guard) {
  if (std::string problem = ExtractionProblem(index, out_name); !problem.empty()) return problem;
  const BigEntry& entry = entries_[static_cast<size_t>(index)];
  std::string path = dir;
  if (!path.empty() && !platform::IsSeparator(path.back())) path += platform::kSeparator;
  path += out_name.empty() ? EscapeName(entry.name) : out_name;
  auto refusal = [&path](const std::string& conflict) {
    return path + ": is " + conflict + "; nothing was written";
  };

  // Asked before the open as well: on Windows the archives are held without
  // sharing, and opening one would only tell that it is in use.
  const std::optional<platform::FileIdentity> existing = platform::IdentityOf(path);
  if (existing) {
    if (std::string conflict = OutputConflict(*existing, guard, nullptr); !conflict.empty()) {
      return refusal(conflict);
    }
  }
  std::unique_ptr<platform::File> output;
  try {
    output = platform::File::Open(path, platform::OpenMode::kOutput);
    // What was opened is what counts: the name may reach another file by now.
    if (std::string conflict = OutputConflict(output->Identity(), guard, output.get());
        !conflict.empty()) {
      // A file the open made is no one's: it goes, and nothing is left behind.
      const bool made = !existing && output->Size() == 0;
      output.reset();
      if (made) platform::TryDeleteFile(path);
      return refusal(conflict);
    }
    output->MakeWritable();
  } catch (const Error& e) {
    // Open failures come back as refusals, not exceptions, so ExtractAll moves on to the next
    // entry; only vestrak::Error is caught here.
    return e.what();
  }
  try {
    // Truncation waits until every check has passed, so a refused existing file keeps its
    // contents.
    output->SetSize(0);
    // An entry with offset 0 or size 0 extracts as an empty file.
    if (entry.offset != 0 && entry.size != 0) {
      stream_->Seek(static_cast<uint64_t>(entry.offset));
      CopyStream(*stream_, *output, static_cast<uint64_t>(entry.size));
    }
  } catch (...) {
    output.reset();
    // A partial copy is worse than none; the cause is what gets raised.
    platform::TryDeleteFile(path);
    throw;
  }
  output.reset();
  // The output is closed before decompression works on it by path.
  if (decompress) DecompressFile(path);
  return "";
}

void BigArchive::ExtractEntry(int index, const std::string& dir, bool decompress,
                              const std::string& out_name, const platform::OutputGuard* guard) {
  if (std::string refusal = TryExtract(index, dir, decompress, out_name, guard); !refusal.empty()) {
    throw Error(refusal);
  }
}

void BigArchive::ExtractAll(const std::string& dir, bool decompress,
                            const platform::OutputGuard* guard) {
  std::string first_refusal;
  for (size_t i = 0; i < entries_.size(); ++i) {
    std::string refusal = TryExtract(static_cast<int>(i), dir, decompress, "", guard);
    // Only the first refusal is kept; a write failure thrown by TryExtract ends the loop at once.
    if (first_refusal.empty()) first_refusal = std::move(refusal);
  }
  if (!first_refusal.empty()) throw Error(first_refusal);
}

FatRecord ReadEntryInfo(const BigArchive& big, int index) {
  if (index < 0 || static_cast<size_t>(index) >= big.entries().size()) {
    throw Error(big.file_name() + ": no entry " + std::to_string(index) + " to measure");
  }
  const BigEntry& entry = big.entries()[static_cast<size_t>(index)];
  FatRecord info;
  info.hash = NameHash(entry.name);
  info.entry_index = index;
  info.unpacked_size = static_cast<uint32_t>(entry.size);
  const vestrak::Stream& stream = big.OpenStream();
  const auto at = static_cast<uint64_t>(static_cast<uint32_t>(entry.offset));
  uint8_t mark[2];
  // The size bytes are read only for entries longer than 3 bytes; ReadAt reads at an absolute
  // offset, so the shared stream's position is not moved.
  if (stream.ReadAt(at, mark, 2) == 2 && std::memcmp(mark, kCompressedMark, 2) == 0 &&
      entry.size > 3) {
    uint8_t size[3];
    if (stream.ReadAt(at + 2, size, 3) == 3) {
      // The three bytes form a 24-bit big-endian value: 01 00 00 gives 65536.
      info.unpacked_size = (uint32_t{size[0]} << 16) | (uint32_t{size[1]} << 8) | size[2];
      info.compression = 1;
    }
  }
  return info;
}

}  // namespace vestrak
