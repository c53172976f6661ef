#include "engine/textures/texture_source.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/error.h"
#include "codecs/refpack.h"
#include "codecs/refpack_format.h"
#include "engine/run/file_system_engine.h"
#include "formats/big_archive.h"
#include "image/fsh_file.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/mask.h"

namespace vestrak {
namespace {

bool TakesName(const std::string& mask, const std::string& name) {
  return mask.empty() || platform::MatchesMask(name, mask);
}

// A long copy of RefPack turns 4 bytes into at most 1,028: no stored byte
// decodes to more than 257.
constexpr uint64_t kMostDecodedPerStoredByte = refpack::kLongMaxLength / 4;

// What the FSH entries of one archive may decode to in all. Entries that do not
// share their data never decode to more than kMostDecodedPerStoredByte times the
// archive's size; only a damaged directory that points many entries at the same
// compressed data goes past it, and would have that data decoded again for each.
class DecodeBudget {
 public:
  explicit DecodeBudget(uint64_t archive_size) : left_(archive_size * kMostDecodedPerStoredByte) {}

  // Takes what the entry decodes to (at most what its stored size can give);
  // false, taking nothing, when that is past what is left.
  bool Take(const std::string& entry, uint64_t stored, uint64_t decoded) {
    decoded = std::min(decoded, stored * kMostDecodedPerStoredByte);
    if (decoded <= left_) {
      left_ -= decoded;
      return true;
    }
    if (refused_++ == 0) first_refused_ = entry;
    return false;
  }

  // The warning for the entries refused, "" when none was.
  std::string Warning(const std::string& archive) const {
    if (refused_ == 0) return "";
    return archive + ": " + std::to_string(refused_) + (refused_ == 1 ? " entry" : " entries") +
           " not read, from \"" + first_refused_ + "\" on: the entries would decode to more than " +
           std::to_string(kMostDecodedPerStoredByte) +
           " times the archive's size, which only entries sharing their data do; the archive is "
           "damaged: restore it (--verify names the entries)";
  }

 private:
  uint64_t left_;
  size_t refused_ = 0;
  std::string first_refused_;
};

// The entry's bytes when its first bytes say FSH data or compressed data (and
// the budget takes what they decode to), else nothing is read beyond them.
void VisitEntry(BigArchive& big, int index, const std::string& archive_name, DecodeBudget& budget,
                const std::function<void(FshSource&&)>& visit, MessageSink* sink) {
  const BigEntry& entry = big.entries()[index];
  if (entry.size < 4 || !big.IsEntryInsideFile(index)) return;
  uint8_t head[refpack::kHeaderSize] = {};
  const size_t head_size = std::min<size_t>(sizeof head, static_cast<uint32_t>(entry.size));
  big.stream()->ReadAt(static_cast<uint32_t>(entry.offset), head, head_size);
  const bool compressed = head[0] == 0x10 && head[1] == 0xFB;
  if (!compressed && std::memcmp(head, "SHPI", 4) != 0) return;
  // A header cut short decodes to nothing: the decoding below reports it.
  const uint64_t decoded = !compressed ? uint64_t(entry.size)
                           : head_size < refpack::kHeaderSize
                               ? 0
                               : RefPackDeclaredSize(head, head_size, "");
  if (!budget.Take(entry.name, static_cast<uint32_t>(entry.size), decoded)) return;
  std::vector<uint8_t> data(static_cast<uint32_t>(entry.size));
  big.SeekEntry(index);
  big.stream()->ReadExact(data.data(), data.size());
  FshSource source{archive_name, entry.name, {}};
  try {
    if (!UnpackFsh(std::move(data), archive_name + ": " + entry.name, source.bytes)) return;
  } catch (const Error& e) {
    ReportTo(sink, MessageKind::kWarning, e.what());
    return;
  }
  visit(std::move(source));
}

void VisitArchive(BigArchive& big, const std::string& mask,
                  const std::function<void(FshSource&&)>& visit, MessageSink* sink) {
  const std::string name = platform::FileNamePart(big.file_name());
  DecodeBudget budget(big.stream()->Size());
  for (int index = 0; index < big.entry_count(); ++index) {
    if (TakesName(mask, big.entries()[index].name))
      VisitEntry(big, index, name, budget, visit, sink);
  }
  const std::string refused = budget.Warning(name);
  if (!refused.empty()) ReportTo(sink, MessageKind::kWarning, refused);
}

}  // namespace

bool UnpackFsh(std::vector<uint8_t> data, const std::string& label, std::vector<uint8_t>& fsh) {
  if (data.size() >= 2 && data[0] == 0x10 && data[1] == 0xFB)
    data = RefPackDecompress(data.data(), data.size(), label);
  if (!IsFshData(data)) return false;
  fsh = std::move(data);
  return true;
}

void ForEachFsh(const std::string& path, const std::string& mask,
                const std::function<void(FshSource&&)>& visit, MessageSink* sink) {
  if (platform::DirectoryExists(path)) {
    const std::string dir = platform::NormalizePath(path, true);
    if (!platform::FileExists(dir + "fifa.fat"))
      throw Error(path + ": no file system here (fifa.fat is missing)");
    EngineOptions options;
    options.access = BigAccess::kRead;
    FileSystemEngine engine(dir, sink, options);
    engine.MountFS();
    for (const auto& archive : engine.fs_archives()) {
      if (archive) VisitArchive(*archive, mask, visit, sink);
    }
    return;
  }
  if (!platform::FileExists(path)) throw Error(path + ": no such file or folder");
  std::vector<uint8_t> head(4);
  {
    std::unique_ptr<platform::File> file = platform::File::Open(path, platform::OpenMode::kRead);
    head.resize(file->Read(head.data(), head.size()));
  }
  const bool fsh_file =
      head.size() >= 2 && ((head[0] == 0x10 && head[1] == 0xFB) ||
                           (head.size() == 4 && std::memcmp(head.data(), "SHPI", 4) == 0));
  if (fsh_file) {
    const std::string name = platform::FileNamePart(path);
    if (!TakesName(mask, name)) return;
    FshSource source{"", name, {}};
    if (!UnpackFsh(platform::File::Open(path, platform::OpenMode::kRead)->ReadAll(), path,
                   source.bytes))
      throw Error(path + ": not an FSH file (no \"SHPI\" header)");
    visit(std::move(source));
    return;
  }
  BigArchive big(path, sink);
  big.Open(BigAccess::kRead);
  VisitArchive(big, mask, visit, sink);
}

}  // namespace vestrak
