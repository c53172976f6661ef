/*
 * Finds FSH texture data at a path and hands each one to a visitor as unpacked bytes, with the
 * archive and entry it came from. A folder is mounted read-only as a file system and its archives
 * searched; a file whose head looks like FSH or compressed data is taken whole; anything else is
 * opened as one BIG archive. Archive entries are read whole only when their first four bytes pass
 * the same test, and UnpackFsh decompresses and checks each one before the visitor sees it.
 */
#include "engine/texture_source.h"

#include <cstring>
#include <memory>

#include "base/error.h"
#include "codecs/refpack.h"
#include "engine/file_system_engine.h"
#include "formats/big_archive.h"
#include "formats/fsh_file.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/mask.h"

namespace vestrak {
namespace {

// An empty mask takes every name.
bool TakesName(const std::string& mask, const std::string& name) {
  return mask.empty() || platform::MatchesMask(name, mask);
}

// The entry's bytes when its first bytes say FSH data or compressed data,
// else nothing is read beyond them.
void VisitEntry(BigArchive& big, int index, const std::string& archive_name,
                const std::function<void(FshSource&&)>& visit, MessageSink* sink) {
  const BigEntry& entry = big.entries()[index];
  // Entries too short for a header, or reaching past the end of the archive file, are passed over
  // without a message.
  if (entry.size < 4 || !big.IsEntryInsideFile(index)) return;
  uint8_t head[4];
  big.stream()->ReadAt(static_cast<uint32_t>(entry.offset), head, sizeof head);
  // These are the two bytes that make UnpackFsh call RefPackDecompress.
  const bool compressed = head[0] == 0x10 && head[1] == 0xFB;
  if (!compressed && std::memcmp(head, "SHPI", 4) != 0) return;
  // The whole entry is held in memory; read errors here are not caught and leave ForEachFsh.
  std::vector<uint8_t> data(static_cast<uint32_t>(entry.size));
  big.SeekEntry(index);
  big.stream()->ReadExact(data.data(), data.size());
  FshSource source{archive_name, entry.name, {}};
  try {
    // Data that is not FSH after unpacking is skipped silently; a decompression error is reported
    // as a warning and skips only this entry.
    if (!UnpackFsh(std::move(data), archive_name + ": " + entry.name, source.bytes)) return;
  } catch (const Error& e) {
    ReportTo(sink, MessageKind::kWarning, e.what());
    return;
  }
  visit(std::move(source));
}

void VisitArchive(BigArchive& big, const std::string& mask,
                  const std::function<void(FshSource&&)>& visit, MessageSink* sink) {
  // Sources are labelled by the archive's file name without its folder.
  const std::string name = platform::FileNamePart(big.file_name());
  for (int index = 0; index < big.entry_count(); ++index) {
    if (TakesName(mask, big.entries()[index].name)) VisitEntry(big, index, name, visit, sink);
  }
}

}  // namespace

bool UnpackFsh(std::vector<uint8_t> data, const std::string& label, std::vector<uint8_t>& fsh) {
  // data is taken by value so callers can move it in; the decompressed bytes replace it, and fsh
  // is left unchanged unless the result is FSH.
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
    // A folder is taken only as a file system: without fifa.fat the call raises rather than search
    // the folder.
    if (!platform::FileExists(dir + "fifa.fat"))
      throw Error(path + ": no file system here (fifa.fat is missing)");
    EngineOptions options;
    options.access = BigAccess::kRead;
    // The engine is local: its archives are only visited, and are closed when it is destroyed at
    // the return.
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
    // A file shorter than four bytes gives a shorter head.
    head.resize(file->Read(head.data(), head.size()));
  }
  // A three-byte file reading "SHP" is not taken as FSH, since "SHPI" needs all four bytes, so it
  // is opened as a BIG archive below.
  const bool fsh_file =
      head.size() >= 2 && ((head[0] == 0x10 && head[1] == 0xFB) ||
                           (head.size() == 4 && std::memcmp(head.data(), "SHPI", 4) == 0));
  if (fsh_file) {
    const std::string name = platform::FileNamePart(path);
    if (!TakesName(mask, name)) return;
    FshSource source{"", name, {}};
    // The file is opened again, after the head's handle was closed, and read whole; unlike an
    // archive entry, a file that looked like FSH but is not raises.
    if (!UnpackFsh(platform::File::Open(path, platform::OpenMode::kRead)->ReadAll(), path,
                   source.bytes))
      throw Error(path + ": not an FSH file (no \"SHPI\" header)");
    visit(std::move(source));
    return;
  }
  // Anything else is taken as a BIG archive; its open errors leave this call.
  BigArchive big(path, sink);
  big.Open(BigAccess::kRead);
  VisitArchive(big, mask, visit, sink);
}

}  // namespace vestrak
