#include "formats/big_archive.h"

#include <cstring>

#include "base/error.h"
#include "codecs/refpack.h"
#include "formats/undo_journal.h"
#include "platform/file_system.h"
#include "platform/replacement_file.h"

namespace vestrak {

namespace {

constexpr uint8_t kCompressedMark[2] = {0x10, 0xFB};

std::string EntryLabel(const TfifaBIG& big, int index) {
  return big.FileName + ": entry " + std::to_string(index) + " \"" +
         big.Entries[static_cast<size_t>(index)].Name + "\"";
}

// An output name that would leave the target directory or name it.
bool IsUnsafeOutputName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return true;
  for (char c : name) {
    if (platform::IsSeparator(c)) return true;
  }
  return false;
}

}  // namespace

TfifaBIG::TfifaBIG(std::string fileName) : FileName(std::move(fileName)) {}

TfifaBIG::~TfifaBIG() {
  DiscardTempFile();
  Stream.reset();
  if (!WasCompressed) return;
  try {
    CompressFile(FileName);
  } catch (const std::exception& e) {
    // A destructor cannot raise; the decompressed archive stays valid on disk.
    Report(kWarning, FileName + " could not be compressed again: " + e.what());
  }
}

void TfifaBIG::Report(uint8_t kind, const std::string& text) const {
  if (Eventer) Eventer->Report(this, kind, text);
}

vestrak::Stream& TfifaBIG::OpenStream() const {
  if (!Stream) throw Error(FileName + ": archive is not open");
  return *Stream;
}

platform::File& TfifaBIG::WritableFile() const {
  auto* file = dynamic_cast<platform::File*>(&OpenStream());
  if (!file || read_only_) throw Error(FileName + ": archive is open for reading only");
  return *file;
}

void TfifaBIG::FinishStoppedRun() {
  if (!platform::FileExists(UndoJournalPath(FileName))) return;
  bool read_only = platform::IsReadOnly(FileName);
  if (read_only) platform::ClearReadOnly(FileName);
  UndoOutcome outcome;
  {
    auto file =
        platform::File::Open(FileName, platform::OpenMode::kReadWrite, platform::Share::kExclusive);
    outcome = RollBackUndoJournal(FileName, *file);
  }
  if (read_only) platform::SetReadOnly(FileName);
  if (outcome == UndoOutcome::kRolledBack) {
    Report(kWarning, FileName + ": an earlier run stopped while it wrote into this archive; its "
                                "unfinished changes were rolled back");
  }
}

void TfifaBIG::Open(BigAccess access) {
  if (FileName.empty()) return;
  FinishStoppedRun();
  read_only_ = access == BigAccess::kRead;
  // The directory is read and checked before anything of the file changes, so
  // a damaged archive is refused as it is.
  auto file = platform::File::Open(FileName, platform::OpenMode::kRead, platform::Share::kExclusive);
  std::unique_ptr<vestrak::Stream> source;
  if (IsCompressedStream(*file)) {
    auto copy = std::make_unique<MemoryStream>();
    DecompressStream(*file, *copy);
    source = std::move(copy);
  } else {
    source = std::move(file);
  }
  uint8_t bytes[kBigHeaderSize];
  size_t got = source->Read(bytes, sizeof bytes);
  if (got < 4 || !BigHeader::Decode(bytes).HasBigMagic()) {
    throw Error(FileName + " is not a regular .big file");
  }
  if (got < sizeof bytes) {
    throw Error(FileName + ": header cut short (" + std::to_string(got) + " of 16 bytes)");
  }
  BigHeader header = BigHeader::Decode(bytes);
  std::vector<TBigEntry> entries =
      ReadDirectory(*source, header.entry_count, FileName, header.header_size);
  if (read_only_) {
    read_identity_ = file ? file->Identity() : dynamic_cast<platform::File&>(*source).Identity();
    Stream = std::move(source);
  } else {
    const uint64_t directory_end = source->Position();
    source.reset();
    file.reset();
    platform::ClearReadOnly(FileName);
    if (IsCompressedFile(FileName)) {
      DecompressFile(FileName);
      WasCompressed = true;
    }
    Stream =
        platform::File::Open(FileName, platform::OpenMode::kReadWrite, platform::Share::kExclusive);
    Stream->Seek(directory_end);
  }

  std::memcpy(Magic, header.magic, 4);
  ArchiveSize = header.archive_size;
  EntryCount = static_cast<int32_t>(entries.size());
  HeaderSize = header.header_size;
  Entries = std::move(entries);
  InvalidateIndex();

  // An entry stored with offset 0 takes the offset of the next entry that has
  // one, or the end of the file; the file is corrected at the next directory write.
  int64_t end = static_cast<int64_t>(Stream->Size());
  for (size_t i = Entries.size(); i-- > 0;) {
    TBigEntry& entry = Entries[i];
    if (entry.Offset != 0) {
      end = entry.Offset;
    } else {
      entry.Offset = static_cast<int32_t>(end);
      Report(kNote, "File offset corrected for " + entry.Name + " in " + FileName);
    }
  }
}

int TfifaBIG::DirectorySize() const { return static_cast<int>(DirectoryLength(Entries)); }

int TfifaBIG::FindEntry(const std::string& name) const {
  return name_index_.Find(Entries, UnescapeName(name),
                          [](const TBigEntry& entry) -> const std::string& { return entry.Name; });
}

void TfifaBIG::SeekEntry(int index) {
  if (index < 0 || static_cast<size_t>(index) >= Entries.size()) {
    throw Error(FileName + ": no entry " + std::to_string(index));
  }
  OpenStream().Seek(
      static_cast<uint64_t>(static_cast<uint32_t>(Entries[static_cast<size_t>(index)].Offset)));
}

bool TfifaBIG::IsEntryInsideFile(int index) const {
  const TBigEntry& entry = Entries.at(static_cast<size_t>(index));
  if (entry.Offset < 0 || entry.Size < 0) return false;
  return static_cast<int64_t>(entry.Offset) + entry.Size <=
         static_cast<int64_t>(OpenStream().Size());
}

std::string TfifaBIG::ExtractionProblem(int index, const std::string& outName) const {
  if (index < 0 || static_cast<size_t>(index) >= Entries.size()) {
    return FileName + ": no entry " + std::to_string(index) + " to extract";
  }
  const TBigEntry& entry = Entries[static_cast<size_t>(index)];
  const std::string name = outName.empty() ? EscapeName(entry.Name) : outName;
  if (IsUnsafeOutputName(name)) {
    return EntryLabel(*this, index) + ": cannot extract to the file name \"" + name + "\"";
  }
  if (!IsEntryInsideFile(index)) {
    return EntryLabel(*this, index) + " lies outside the file (offset " +
           std::to_string(static_cast<uint32_t>(entry.Offset)) + ", size " +
           std::to_string(static_cast<uint32_t>(entry.Size)) + ", file length " +
           std::to_string(OpenStream().Size()) + ")";
  }
  return "";
}

std::string TfifaBIG::OutputConflict(const platform::FileIdentity& identity,
                                     const platform::OutputGuard* guard,
                                     const platform::File* output) const {
  const auto* file = dynamic_cast<const platform::File*>(Stream.get());
  const std::optional<platform::FileIdentity> archive =
      file != nullptr ? file->Identity() : read_identity_;
  if (archive && identity == *archive) return "the archive being read";
  static const platform::OutputGuard kOpenFilesOnly;
  return (guard != nullptr ? *guard : kOpenFilesOnly).Conflict(identity, output);
}

std::string TfifaBIG::TryExtract(int index, const std::string& dir, bool decompress,
                                 const std::string& outName, const platform::OutputGuard* guard) {
  if (std::string problem = ExtractionProblem(index, outName); !problem.empty()) return problem;
  const TBigEntry& entry = Entries[static_cast<size_t>(index)];
  std::string path = dir;
  if (!path.empty() && !platform::IsSeparator(path.back())) path += platform::kSeparator;
  path += outName.empty() ? EscapeName(entry.Name) : outName;
  auto refusal = [&path](const std::string& conflict) {
    return path + ": is " + conflict + "; nothing was written";
  };

  // Asked before the open as well: on Windows the archives are held without
  // sharing, and opening one would only tell that it is in use.
  if (std::optional<platform::FileIdentity> existing = platform::IdentityOf(path)) {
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
      return refusal(conflict);
    }
    output->MakeWritable();
  } catch (const Error& e) {
    return e.what();
  }
  try {
    output->SetSize(0);
    if (entry.Offset != 0 && entry.Size != 0) {
      Stream->Seek(static_cast<uint64_t>(entry.Offset));
      CopyStream(*Stream, *output, static_cast<uint64_t>(entry.Size));
    }
  } catch (...) {
    output.reset();
    // A partial copy is worse than none; the cause is what gets raised.
    platform::TryDeleteFile(path);
    throw;
  }
  output.reset();
  if (decompress) DecompressFile(path);
  return "";
}

void TfifaBIG::ExtractEntry(int index, const std::string& dir, bool decompress,
                            const std::string& outName, const platform::OutputGuard* guard) {
  if (std::string refusal = TryExtract(index, dir, decompress, outName, guard); !refusal.empty()) {
    throw Error(refusal);
  }
}

void TfifaBIG::ExtractAll(const std::string& dir, bool decompress,
                          const platform::OutputGuard* guard) {
  std::string first_refusal;
  for (size_t i = 0; i < Entries.size(); ++i) {
    std::string refusal = TryExtract(static_cast<int>(i), dir, decompress, "", guard);
    if (first_refusal.empty()) first_refusal = std::move(refusal);
  }
  if (!first_refusal.empty()) throw Error(first_refusal);
}

TFatEntry ReadEntryInfo(TfifaBIG& big, int index) {
  if (index < 0 || static_cast<size_t>(index) >= big.Entries.size()) {
    throw Error(big.FileName + ": no entry " + std::to_string(index) + " to measure");
  }
  const TBigEntry& entry = big.Entries[static_cast<size_t>(index)];
  TFatEntry info;
  info.Hash = NameHash(entry.Name);
  info.EntryIndex = index;
  info.UnpackedSize = static_cast<uint32_t>(entry.Size);
  big.SeekEntry(index);
  uint8_t mark[2];
  if (big.Stream->Read(mark, 2) == 2 && std::memcmp(mark, kCompressedMark, 2) == 0 &&
      entry.Size > 3) {
    uint8_t size[3];
    if (big.Stream->Read(size, 3) == 3) {
      info.UnpackedSize = (uint32_t{size[0]} << 16) | (uint32_t{size[1]} << 8) | size[2];
      info.Compression = 1;
    }
  }
  return info;
}

}  // namespace vestrak
