/*
 * Turns edited PNG files back into images of one FSH file. ImportPlan first maps each input, a PNG
 * file or a folder, to an image entry. It reads and checks each sidecar once and collects every
 * problem instead of throwing. ImportTextures then decodes and stores each planned PNG, holding
 * its reports back until every PNG has passed, and only then rebuilds the FSH, recompresses it
 * when it was stored compressed, and replaces the file. ImportPngIntoFsh does the same for one PNG
 * held in memory, choosing the image by its name or else the first image.
 */
#include "engine/textures/texture_import.h"

#include <map>
#include <memory>
#include <optional>

#include "base/error.h"
#include "codecs/refpack.h"
#include "engine/textures/texture_names.h"
#include "engine/textures/texture_source.h"
#include "image/fsh_image_writer.h"
#include "image/fsh_images.h"
#include "image/fsh_sidecar.h"
#include "image/png_codec.h"
#include "platform/ascii_case.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/replacement_file.h"

namespace vestrak {
namespace {

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  return platform::File::Open(path, platform::OpenMode::kRead)->ReadAll();
}

// The suffix test ignores letter case, so "A.PNG" counts; the size test keeps substr from starting
// before the text.
bool EndsWithIgnoringCase(const std::string& text, const std::string& end) {
  return text.size() >= end.size() &&
         platform::EqualsIgnoringAsciiCase(std::string_view(text).substr(text.size() - end.size()),
                                           end);
}

// Why sidecar does not describe file, or "".
std::string Mismatch(const FshSidecar& sidecar, const FshFile& file) {
  // A differing entry count alone rejects the sidecar. Each listed image must then name an
  // existing entry whose escaped name, format, width and height all match.
  if (sidecar.entries != file.entries.size())
    return "it lists " + std::to_string(sidecar.entries) + " directory entries, the FSH has " +
           std::to_string(file.entries.size());
  for (const FshSidecarImage& image : sidecar.images) {
    if (image.entry >= file.entries.size()) return "image \"" + image.name + "\" is not in the FSH";
    FshImageHeader header;
    const FshEntry& entry = file.entries[image.entry];
    // blocks is tested for emptiness before front() is read; an entry whose image header cannot be
    // read counts as differing.
    if (EscapeFshName(entry.name) != image.name || entry.blocks.empty() ||
        !ReadFshImageHeader(entry.blocks.front(), header) || header.format() != image.format ||
        header.width != image.width || header.height != image.height)
      return "its image \"" + image.name + "\" (entry " + std::to_string(image.entry) +
             ") differs from the FSH's";
  }
  // Empty means the sidecar matches, which is exactly what Sidecar tests for.
  return "";
}

// The picture png holds for image entry `entry` of file. Its size is read from
// the PNG's header and checked first: a PNG declaring another size is refused
// before any of its image data is inflated.
RgbaImage DecodePngFor(const FshFile& file, size_t entry, const std::vector<uint8_t>& png,
                       const std::string& label) {
  const PngSize size = ReadPngSize(png.data(), png.size(), label);
  CheckFshImageSize(file, entry, size.width, size.height);
  return DecodePng(png.data(), png.size(), label);
}

// A sidecar read from disk and checked against the FSH.
struct CheckedSidecar {
  std::string path;
  std::optional<FshSidecar> sidecar;  // none: unreadable or not this FSH's
};

// Decides, without writing anything, which PNG goes to which image entry and records every reason
// to refuse. file_ is a reference that must outlive the plan, and it is only read here.
class ImportPlan {
 public:
  // stem_ is SafeFileName of the FSH file's name, the base the export gives its sidecar and its
  // PNG files.
  ImportPlan(const std::string& fsh_path, FshFile& file) : fsh_path_(fsh_path), file_(file) {
    stem_ = SafeFileName(platform::FileNamePart(fsh_path));
  }

  void AddInput(const std::string& input) {
    // A folder is tried before a file; AddFolder appends file names straight onto the normalized
    // path.
    if (platform::DirectoryExists(input)) return AddFolder(platform::NormalizePath(input, true));
    if (!platform::FileExists(input)) return Problem(input + ": no such file or folder");
    if (!EndsWithIgnoringCase(input, ".png")) return Problem(input + ": not a .png file");
    const std::string name = platform::FileNamePart(input);
    // A PNG's sidecar is found from the part of its name before the last "__": "kits__face.png"
    // looks for "kits.json" in the same folder.
    const size_t split = name.rfind("__");
    const std::string sidecar = split == std::string::npos ? ""
                                                           : platform::DirectoryPart(input) +
                                                                 name.substr(0, split) + ".json";
    // A sidecar is used only when it exists. Sidecar caches it by path, so PNGs from one export
    // read and check it once.
    AddPng(input, sidecar.empty() || !platform::FileExists(sidecar) ? nullptr : Sidecar(sidecar));
  }

  const std::vector<std::string>& problems() const { return problems_; }
  // PNG path for each image entry, in input order.
  const std::vector<std::pair<std::string, size_t>>& pngs() const { return pngs_; }

 private:
  void Problem(std::string text) { problems_.push_back(std::move(text)); }

  void AddFolder(const std::string& dir) {
    std::string sidecar = dir + stem_ + ".json";
    if (!platform::FileExists(sidecar)) {
      const std::vector<std::string> found = platform::FindFiles(dir + "*.json");
      // Without a sidecar named after the FSH, the folder's only .json file is used; with several,
      // or none, the folder is treated as having no sidecar.
      sidecar = found.size() == 1 ? dir + found[0] : "";
    }
    if (sidecar.empty()) {
      // With no sidecar, every PNG whose name starts with stem_ and "__" is matched to an image by
      // its name.
      const std::vector<std::string> found = platform::FindFiles(dir + stem_ + "__*.png");
      if (found.empty()) return Problem(dir + ": no sidecar and no PNG file for " + fsh_path_);
      for (const std::string& png : found) AddPng(dir + png, nullptr);
      return;
    }
    const CheckedSidecar* checked = Sidecar(sidecar);
    // The sidecar's problem is already recorded, so nothing more is added for this folder.
    if (!checked->sidecar) return;
    size_t listed = 0;
    for (const FshSidecarImage& image : checked->sidecar->images) {
      // An image the sidecar gives no PNG for is skipped.
      if (image.png.empty()) continue;
      // The sidecar is the user's file too: it names files of its own folder only.
      if (image.png.find_first_of("/\\:") != std::string::npos || image.png == "." ||
          image.png == "..") {
        Problem(sidecar + ": names \"" + image.png + "\", which is no plain file name");
        continue;
      }
      // A listed PNG that is missing is skipped quietly; only a folder where none of the listed
      // PNGs is present is refused.
      if (!platform::FileExists(dir + image.png)) continue;
      AddPng(dir + image.png, checked);
      ++listed;
    }
    if (listed == 0) Problem(dir + ": none of the PNG files " + sidecar + " lists is there");
    // The check for unlisted PNGs runs even when nothing listed was found.
    AddUnlistedPngs(dir, *checked);
  }

  // The PNG files named after the sidecar's FSH ("<base>__<image>.png") that it
  // does not list: a picture added for an image the FSH lacks must stop the
  // import rather than be left behind unseen.
  void AddUnlistedPngs(const std::string& dir, const CheckedSidecar& checked) {
    const std::string json = platform::FileNamePart(checked.path);
    // The sidecar path always ends in ".json", which is cut off here: "kits.json" gives the base
    // "kits".
    const std::string base = json.substr(0, json.size() - 5);
    for (const std::string& png : platform::FindFiles(dir + base + "__*.png")) {
      // The part before the last "__" must equal the base, so "kits__a__b.png" (part "kits__a") is
      // skipped for base "kits".
      if (!platform::EqualsIgnoringAsciiCase(png.substr(0, png.rfind("__")), base)) continue;
      bool listed = false;
      for (const FshSidecarImage& image : checked.sidecar->images)
        listed = listed || platform::EqualsIgnoringAsciiCase(image.png, png);
      // An unlisted PNG is passed on with the sidecar. AddPng then finds no image of that name and
      // records the problem that stops the import.
      if (!listed) AddPng(dir + png, &checked);
    }
  }

  const CheckedSidecar* Sidecar(const std::string& path) {
    // try_emplace adds each path once; a later call returns the stored result, so a failing
    // sidecar is reported only once.
    auto [it, added] = sidecars_.try_emplace(path);
    CheckedSidecar& checked = it->second;
    if (!added) return &checked;
    checked.path = path;
    try {
      const std::vector<uint8_t> bytes = ReadWholeFile(path);
      FshSidecar sidecar = ReadFshSidecar(std::string(bytes.begin(), bytes.end()), path);
      const std::string mismatch = Mismatch(sidecar, file_);
      if (!mismatch.empty()) {
        Problem(path + ": does not describe " + fsh_path_ + ": " + mismatch);
      } else {
        checked.sidecar = std::move(sidecar);
      }
    } catch (const Error& e) {
      // The entry stays cached with no sidecar, and PNGs that refer to it are dropped.
      Problem(e.what());
    }
    return &checked;
  }

  void AddPng(const std::string& png, const CheckedSidecar* sidecar) {
    const std::string name = platform::FileNamePart(png);
    std::optional<size_t> entry;
    if (sidecar) {
      if (!sidecar->sidecar) return;  // its problem is reported
      for (const FshSidecarImage& image : sidecar->sidecar->images) {
        // The loop does not stop at a match, so the last listing with this file name decides the
        // entry.
        if (platform::EqualsIgnoringAsciiCase(image.png, name)) entry = image.entry;
      }
      if (!entry)
        return Problem(png + ": " + sidecar->path +
                       " knows no image of this name; nothing imported");
    } else {
      entry = FindImageByFileName(file_, name);
      if (!entry) return Problem(png + ": " + fsh_path_ + " has no image of this name");
    }
    // Only the first PNG for an entry is kept; any later one for the same image is refused and
    // names the first.
    for (const auto& [other, other_entry] : pngs_) {
      if (other_entry == *entry)
        return Problem(png + ": image \"" + EscapeFshName(file_.entries[*entry].name) +
                       "\" has a PNG already (" + other + ")");
    }
    pngs_.emplace_back(png, *entry);
  }

  std::string fsh_path_;
  FshFile& file_;
  std::string stem_;
  std::map<std::string, CheckedSidecar> sidecars_;
  std::vector<std::pair<std::string, size_t>> pngs_;
  std::vector<std::string> problems_;
};

}  // namespace

TextureImportResult ImportTextures(const std::string& fsh_path,
                                   const std::vector<std::string>& inputs, bool dry_run,
                                   MessageSink* sink) {
  TextureImportResult result;
  const std::vector<uint8_t> stored = ReadWholeFile(fsh_path);
  // This is the same two-byte test UnpackFsh uses for compressed data, kept so that the rebuilt
  // file can be stored the same way.
  const bool compressed = stored.size() >= 2 && stored[0] == 0x10 && stored[1] == 0xFB;
  std::vector<uint8_t> fsh;
  if (!UnpackFsh(stored, fsh_path, fsh))
    throw Error(fsh_path + ": not an FSH file (no \"SHPI\" header)");
  FshFile file = ParseFsh(fsh, fsh_path);

  ImportPlan plan(fsh_path, file);
  for (const std::string& input : inputs) plan.AddInput(input);
  // Problems from planning come first; decoding failures are appended after them.
  result.problems = plan.problems();
  // Reports are held back so that nothing is announced as imported when the import is then
  // refused.
  std::vector<std::pair<MessageKind, std::string>> steps;
  for (const auto& [png, entry] : plan.pngs()) {
    const std::string image = "image \"" + EscapeFshName(file.entries[entry].name) + "\"";
    try {
      const std::vector<uint8_t> bytes = ReadWholeFile(png);
      const RgbaImage picture = DecodePngFor(file, entry, bytes, png);
      // A false return means the PNG holds exactly the stored picture.
      if (ReplaceFshImage(file, entry, picture)) {
        ++result.imported;
        steps.emplace_back(MessageKind::kStep, png + ": imported into " + image);
      } else {
        ++result.unchanged;
        steps.emplace_back(MessageKind::kNote, png + ": " + image + " unchanged");
      }
    } catch (const Error& e) {
      const std::string what = e.what();
      // The PNG path is the label passed to the decoder, so messages that already start with it
      // are not prefixed a second time.
      result.problems.push_back(what.starts_with(png) ? what : png + ": " + image + ": " + what);
    }
  }
  // A call that leads to no PNG at all is refused rather than reported as done.
  if (plan.pngs().empty() && result.problems.empty())
    result.problems.push_back("no PNG file given for " + fsh_path);
  if (!result.problems.empty()) return result;
  for (const auto& [kind, step] : steps) ReportTo(sink, kind, step);
  // When every PNG is unchanged, the file is left untouched.
  if (result.imported == 0) return result;

  std::vector<uint8_t> rebuilt = WriteFsh(file);
  if (compressed) rebuilt = RefPackCompress(rebuilt.data(), rebuilt.size());
  // The rebuild and recompression run even in a dry run, so any error they raise still shows.
  if (dry_run) {
    ReportTo(sink, MessageKind::kStep, "would replace " + fsh_path);
    return result;
  }
  // A run stopped while it replaced this file left its temporary file beside it.
  platform::RemoveStaleReplacementFiles(platform::DirectoryPart(fsh_path));
  platform::WriteFileAtomically(fsh_path, rebuilt.data(), rebuilt.size());
  result.written = true;
  return result;
}

std::vector<uint8_t> ImportPngIntoFsh(const std::vector<uint8_t>& fsh,
                                      const std::vector<uint8_t>& png, const std::string& png_name,
                                      std::string* image_name) {
  FshFile file = ParseFsh(fsh, "the FSH data");
  std::optional<size_t> entry = FindImageByFileName(file, png_name);
  // With no image of the PNG's name, the first image entry is used.
  for (size_t index = 0; !entry && index < file.entries.size(); ++index) {
    if (IsFshImageEntry(file.entries[index])) entry = index;
  }
  if (!entry) throw Error("the FSH holds no image");
  // The name is set before decoding.
  if (image_name) *image_name = EscapeFshName(file.entries[*entry].name);
  const RgbaImage picture = DecodePngFor(file, *entry, png, png_name);
  // An identical picture returns the caller's bytes as they were, not a rewritten FSH.
  if (!ReplaceFshImage(file, *entry, picture)) return fsh;
  return WriteFsh(file);
}

}  // namespace vestrak
