#include "engine/verify/archive_verifier.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <optional>

#include "base/error.h"
#include "base/scratch_pool.h"
#include "codecs/refpack.h"
#include "codecs/refpack_format.h"
#include "codecs/refpack_measure.h"
#include "engine/sequential_reader.h"
#include "formats/big_layout.h"
#include "formats/name_hash.h"
#include "formats/undo_journal.h"
#include "image/texture_hash.h"
#include "platform/file.h"

namespace vestrak {

namespace {

// Large reads keep the disk streaming; 1 MiB is far above what read-ahead needs,
// and small enough that the chunks the checks hold stay a few megabytes.
constexpr size_t kChunk = 1 << 20;
// The most a compressed entry can usefully hold: the longest valid stream of
// the largest size the header can declare. Bytes behind it cannot decode.
constexpr uint64_t kMaxHeldEntry = refpack::MaxValidStreamSize(kMaxRefPackInput);
constexpr uint8_t kTextureMagic[4] = {'S', 'H', 'P', 'I'};

const char* const kRestore = "restore the archive from the game disc or a backup";
const char* const kReplaceEntry =
    "replace the entry with a good copy (-r), or restore the archive from the game disc or a "
    "backup";

std::string Label(const BigEntry& entry, int index) {
  return "entry " + std::to_string(index) + " \"" + entry.name + "\"";
}

// A message of the codec or the directory reader without the name it starts with.
std::string Reason(const std::string& message, const std::string& prefix) {
  const size_t at = message.find(prefix);
  return at == std::string::npos ? message : message.substr(at + prefix.size());
}

// nothing, or the note for a texture without a hash text.
std::optional<std::string> TextureNote(std::vector<uint8_t> data) {
  MemoryStream stream(std::move(data));
  FshTexture texture;
  try {
    texture.ReadHashes(stream);
  } catch (const Error&) {
    // A texture whose records cannot be walked has no hash text to read either.
  }
  if (!texture.hashes().empty()) return std::nullopt;
  return std::string("the texture carries no hash text");
}

// Whether the decoded data surely does not begin with the texture magic: the
// stream's first command is a literal run of at least four bytes that differ
// from it. (The first command cannot copy, so the others begin with literals
// too, but fewer than four.)
bool SurelyNoTexture(const uint8_t* data, size_t size) {
  const uint8_t* first = data + refpack::kHeaderSize;
  return size >= refpack::kHeaderSize + 5 && first[0] >= refpack::kLiteralRun &&
         first[0] < refpack::kEnd && std::memcmp(first + 1, kTextureMagic, 4) != 0;
}

// What is wrong with a compressed entry's data, or nothing. A stream that holds
// no texture and whose commands prove it whole is not decoded at all; the
// others decode into a leased buffer (never larger than the largest declared
// size), which also gives the decoder's own reason for a damaged one.
std::optional<std::pair<ProblemKind, std::string>> DecodeProblem(
    const uint8_t* data, size_t size, uint32_t declared, std::optional<std::string>* texture_note) {
  if (SurelyNoTexture(data, size) && RefPackDecodesCleanly(data, size)) return std::nullopt;
  static ScratchPool<std::vector<uint8_t>> buffers;
  const auto leased = buffers.Acquire();
  std::vector<uint8_t>& decoded = *leased;
  if (decoded.size() < declared) decoded.resize(declared);
  try {
    RefPackDecompressInto(data, size, "entry", decoded.data());
  } catch (const Error& e) {
    const std::optional<uint64_t> produced = RefPackProducedSize(data, size);
    if (produced && *produced != declared) {
      return std::make_pair(ProblemKind::kWrongDecodedSize,
                            "its compressed data decodes to " + std::to_string(*produced) +
                                " bytes, but its header declares " + std::to_string(declared));
    }
    return std::make_pair(ProblemKind::kUndecodable,
                          "its compressed data does not decode (" +
                              Reason(e.what(), "compressed data is damaged: ") + ")");
  }
  if (declared >= 4 && std::memcmp(decoded.data(), kTextureMagic, 4) == 0) {
    *texture_note = TextureNote(std::vector<uint8_t>(decoded.begin(), decoded.begin() + declared));
  }
  return std::nullopt;
}

}  // namespace

std::unique_ptr<ArchiveCheck> ArchiveCheck::Start(const std::string& path, const std::string& label,
                                                  ThreadPool& pool) {
  std::unique_ptr<ArchiveCheck> check(new ArchiveCheck(label));
  try {
    check->Read(path, pool);
  } catch (const Error& e) {
    check->Add(ProblemKind::kReadError, -1, "reading failed: " + Reason(e.what(), path + ": "),
               "copy the archive from the game disc or a backup, or check the disk");
  }
  return check;
}

VerifyProblem ArchiveCheck::EntryProblem(ProblemKind kind, int index, const std::string& what,
                                         const std::string& action) const {
  VerifyProblem problem{kind, label_, "", what, action};
  if (index >= 0) {
    const BigEntry& entry = entries_[static_cast<size_t>(index)];
    problem.entry = entry.name;
    problem.what = Label(entry, index) + ": " + what;
  }
  return problem;
}

void ArchiveCheck::Add(ProblemKind kind, int index, std::string what, std::string action) {
  problems_.push_back(EntryProblem(kind, index, what, action));
}

void ArchiveCheck::Read(const std::string& path, ThreadPool& pool) {
  std::unique_ptr<platform::File> file =
      platform::File::Open(path, platform::OpenMode::kRead, platform::Share::kShared);
  // A stopped run's undo journal is left alone: the archive is checked as its
  // roll-back, which the next run that changes it does, will leave it.
  std::unique_ptr<Stream> journaled;
  try {
    journaled = ReadThroughUndoJournal(path, file);
  } catch (const Error& e) {
    Add(ProblemKind::kStoppedRun, -1, e.what(), "the archive is checked as it lies on disk");
  }
  // The archive as read: the file (through the journal), or its content decoded
  // when it is stored compressed.
  Stream* source = journaled ? journaled.get() : file.get();
  std::unique_ptr<MemoryStream> decoded;
  bytes_ = source->Size();
  if (IsCompressedStream(*source)) {
    // A whole archive stored compressed is at most 16 MiB once decoded.
    std::vector<uint8_t> packed(
        static_cast<size_t>(std::min<uint64_t>(source->Size(), kMaxHeldEntry)));
    source->ReadExact(packed.data(), packed.size());
    try {
      decoded = std::make_unique<MemoryStream>(RefPackDecompress(packed.data(), packed.size(), ""));
      source = decoded.get();
    } catch (const Error& e) {
      Add(ProblemKind::kBadDirectory, -1,
          "the archive is stored compressed, and its compressed data does not decode (" +
              Reason(e.what(), "compressed data is damaged: ") + ")",
          kRestore);
      return;
    }
  }
  uint8_t bytes[kBigHeaderSize];
  const size_t got = source->Read(bytes, sizeof bytes);
  const BigHeader header = BigHeader::Decode(bytes);
  if (got < 4 || !header.HasBigMagic()) {
    Add(ProblemKind::kBadDirectory, -1, "not a BIG archive (it does not begin with BIGF or BIG4)",
        kRestore);
    return;
  }
  if (got < sizeof bytes) {
    Add(ProblemKind::kBadDirectory, -1,
        "the header is cut short (" + std::to_string(got) + " of 16 bytes)", kRestore);
    return;
  }
  try {
    entries_ = ReadDirectory(*source, header.entry_count, label_, header.header_size);
  } catch (const Error& e) {
    Add(ProblemKind::kBadDirectory, -1, Reason(e.what(), label_ + ": "), kRestore);
    return;
  }
  directory_read_ = true;
  const uint64_t length = source->Size();
  // Every open gives an entry stored with offset 0 the offset of the next entry
  // that has one (or the file's length), and -fix writes what that gives.
  uint64_t end = length;
  for (size_t i = entries_.size(); i-- > 0;) {
    if (entries_[i].offset != 0) {
      end = static_cast<uint32_t>(entries_[i].offset);
    } else {
      entries_[i].offset = static_cast<int32_t>(end);
    }
  }
  const std::vector<LayoutProblem> layout = FindLayoutProblems(entries_, length);
  for (const LayoutProblem& problem : layout) {
    const ProblemKind kind =
        problem.damage == LayoutDamage::kTruncated     ? ProblemKind::kTruncatedArchive
        : problem.damage == LayoutDamage::kOutsideFile ? ProblemKind::kEntryOutsideFile
                                                       : ProblemKind::kOverlappingEntries;
    VerifyProblem added{kind, label_, entries_[static_cast<size_t>(problem.index)].name,
                        DescribeLayoutProblem(problem, entries_, length), kRestore};
    problems_.push_back(std::move(added));
  }
  // The chunks the jobs out may hold: about two per thread keep both sides busy.
  const size_t max_chunks = std::min<size_t>(2 * pool.thread_count() + 2, 16);
  SequentialReader reader = decoded     ? SequentialReader(*decoded, kChunk, max_chunks)
                            : journaled ? SequentialReader(*journaled, kChunk, max_chunks)
                                        : SequentialReader(*file, kChunk, max_chunks);
  CheckContent(pool, reader, length);
  reader.ReadToEnd();
}

void ArchiveCheck::CheckContent(ThreadPool& pool, SequentialReader& reader, uint64_t length) {
  std::vector<int> order(entries_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
    return static_cast<uint32_t>(entries_[static_cast<size_t>(a)].offset) <
           static_cast<uint32_t>(entries_[static_cast<size_t>(b)].offset);
  });
  measured_.resize(entries_.size());
  content_.resize(entries_.size());
  for (size_t position = 0; position < order.size(); ++position) {
    const int index = order[position];
    const BigEntry& entry = entries_[static_cast<size_t>(index)];
    const uint64_t offset = static_cast<uint32_t>(entry.offset);
    const uint64_t size = static_cast<uint32_t>(entry.size);

    // The measurement of the rebuild: five bytes at the offset, whatever the size.
    uint8_t head[5];
    const size_t got = reader.Read(offset, head, sizeof head);
    FatRecord& measured = measured_[static_cast<size_t>(index)];
    measured.hash = NameHash(entry.name);
    measured.entry_index = index;
    measured.unpacked_size = static_cast<uint32_t>(entry.size);
    const bool compressed =
        got == 5 && head[0] == refpack::kMagic0 && head[1] == refpack::kMagic1 && entry.size > 3;
    if (compressed) {
      measured.compression = 1;
      measured.unpacked_size = (uint32_t{head[2]} << 16) | (uint32_t{head[3]} << 8) | head[4];
    }

    if (offset + size > length) continue;  // a layout problem already
    const bool texture = !compressed && size >= 4 && got >= 4 &&
                         std::memcmp(head, kTextureMagic, 4) == 0 && size <= kMaxHeldEntry;
    if (!compressed && !texture) continue;
    const size_t held = static_cast<size_t>(std::min(size, kMaxHeldEntry));
    const HeldBytes bytes = reader.Hold(offset, held);
    std::shared_ptr<const uint8_t> data = bytes.data;
    const size_t filled = bytes.size;
    std::unique_ptr<VerifyProblem>* slot = &content_[position];
    const uint32_t declared = measured.unpacked_size;
    // A stream that needs decoding takes a buffer of its declared size too.
    const size_t cost = held + (compressed && !SurelyNoTexture(data.get(), filled) ? declared : 0);
    pool.Submit(
        [this, slot, index, compressed, declared, data, filled] {
          std::optional<std::string> note;
          if (compressed) {
            if (auto problem = DecodeProblem(data.get(), filled, declared, &note)) {
              *slot = std::make_unique<VerifyProblem>(
                  EntryProblem(problem->first, index, problem->second, kReplaceEntry));
              return;
            }
          } else {
            note = TextureNote(std::vector<uint8_t>(data.get(), data.get() + filled));
          }
          if (note) {
            *slot = std::make_unique<VerifyProblem>(
                EntryProblem(ProblemKind::kTextureWithoutHash, index, *note,
                             "nothing needs doing; a texture replaced with fshhashing gets one"));
          }
        },
        cost);
  }
}

std::vector<VerifyProblem> ArchiveCheck::TakeProblems() {
  std::vector<VerifyProblem> problems = std::move(problems_);
  for (std::unique_ptr<VerifyProblem>& found : content_) {
    if (found) problems.push_back(std::move(*found));
  }
  content_.clear();
  return problems;
}

}  // namespace vestrak
