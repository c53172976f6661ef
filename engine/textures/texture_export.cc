#include "engine/textures/texture_export.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/thread_pool.h"
#include "engine/textures/texture_names.h"
#include "engine/textures/texture_source.h"
#include "image/fsh_images.h"
#include "image/fsh_sidecar.h"
#include "platform/ascii_case.h"
#include "platform/file.h"
#include "platform/file_system.h"

namespace vestrak {
namespace {

// FSH bytes held for decoding per thread: decoded pictures and PNG files are a
// few times larger, so this keeps memory near a few hundred MiB per thread.
constexpr size_t kBytesInFlightPerThread = 32 << 20;

// What one FSH file gives: its files, ready to write, and its reports.
struct ExportedFsh {
  std::string label;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;  // name, bytes
  std::vector<std::string> warnings;
  size_t images = 0;
};

std::string Label(const FshSource& source) {
  return source.archive.empty() ? source.entry : source.archive + ": " + source.entry;
}

ExportedFsh ExportOne(const FshSource& source, const std::string& base) {
  ExportedFsh out;
  out.label = Label(source);
  const FshFile file = ParseFsh(source.bytes, out.label);
  FshSidecar sidecar = DescribeFsh(file, source.bytes);
  sidecar.archive = source.archive;
  sidecar.entry = source.entry;
  std::set<std::string> used;  // PNG names taken, letter case folded
  for (FshSidecarImage& image : sidecar.images) {
    try {
      const RgbaImage picture = DecodeFshEntryImage(file, image.entry);
      std::string name = TexturePngName(base, file.entries[image.entry].name);
      if (!used.insert(platform::UpperCaseAscii(name)).second) {
        name.resize(name.size() - 4);
        name.append("~").append(std::to_string(image.entry)).append(".png");
        used.insert(platform::UpperCaseAscii(name));
      }
      out.files.emplace_back(name, EncodePng(picture));
      image.png = name;
      ++out.images;
    } catch (const Error& e) {
      image.error = e.what();
      out.warnings.push_back(out.label + ": image \"" + image.name + "\" skipped: " + e.what());
    }
  }
  const std::string json = WriteFshSidecar(sidecar);
  out.files.emplace_back(base + ".json", std::vector<uint8_t>(json.begin(), json.end()));
  return out;
}

// Hands the finished FSH files to the writer in the order they were found.
class OrderedResults {
 public:
  void Put(size_t index, ExportedFsh result) {
    std::lock_guard<std::mutex> lock(mutex_);
    done_.emplace(index, std::move(result));
  }
  // The next results in order that are finished.
  std::vector<ExportedFsh> TakeReady() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<ExportedFsh> ready;
    for (auto it = done_.find(next_); it != done_.end(); it = done_.find(++next_)) {
      ready.push_back(std::move(it->second));
      done_.erase(it);
    }
    return ready;
  }

 private:
  std::mutex mutex_;
  std::map<size_t, ExportedFsh> done_;
  size_t next_ = 0;
};

// Writes one output file, replacing what is there; a symbolic link is never
// followed. A file the export reads from is refused, and a write that fails
// part way removes the output. Output files are many and can be made again,
// so they are not flushed to the disk one by one.
void WriteOutput(const std::string& path, const std::vector<uint8_t>& bytes,
                 const std::optional<platform::FileIdentity>& source) {
  std::unique_ptr<platform::File> output = platform::File::Open(path, platform::OpenMode::kOutput);
  if (source && output->Identity() == *source)
    throw Error(path + ": is the file being exported; nothing was written");
  output->MakeWritable();
  try {
    output->SetSize(0);
    output->Write(bytes.data(), bytes.size());
  } catch (...) {
    output.reset();
    platform::TryDeleteFile(path);
    throw;
  }
}

}  // namespace

TextureExportResult ExportTextures(const std::string& source, const std::string& out_dir,
                                   const TextureExportOptions& options, MessageSink* sink) {
  TextureExportResult result;
  OrderedResults results;
  const std::optional<platform::FileIdentity> source_identity =
      platform::FileExists(source) ? platform::IdentityOf(source) : std::nullopt;
  auto write_ready = [&] {
    for (ExportedFsh& done : results.TakeReady()) {
      for (const std::string& warning : done.warnings)
        ReportTo(sink, MessageKind::kWarning, warning);
      result.images += done.images;
      result.skipped += done.warnings.size();
      const std::string count =
          std::to_string(done.images) + (done.images == 1 ? " image" : " images");
      if (options.dry_run) {
        ReportTo(sink, MessageKind::kStep,
                 "would write " + count + " of " + done.label + " to " + out_dir);
        continue;
      }
      for (const auto& [name, bytes] : done.files)
        WriteOutput(out_dir + name, bytes, source_identity);
      ReportTo(sink, MessageKind::kStep, done.label + ": " + count);
    }
  };

  ThreadPool pool(options.threads, kBytesInFlightPerThread * std::max(1u, options.threads));
  std::set<std::string> bases;  // letter case folded
  ForEachFsh(
      source, options.mask,
      [&](FshSource&& found) {
        std::string base = SafeFileName(found.entry);
        for (int n = 2; !bases.insert(platform::UpperCaseAscii(base)).second; ++n)
          base = SafeFileName(found.entry).append("~").append(std::to_string(n));
        const size_t index = result.fsh_files++;
        const size_t cost = found.bytes.size();
        auto job = [&results, index, base, source = std::move(found)] {
          ExportedFsh done;
          try {
            done = ExportOne(source, base);
          } catch (const Error& e) {
            // Not FSH after all: ForEachFsh saw the magic, so the directory is damaged.
            done.label =
                source.archive.empty() ? source.entry : source.archive + ": " + source.entry;
            done.warnings.push_back(std::string(e.what()) + "; skipped");
          }
          results.Put(index, std::move(done));
        };
        pool.Submit(std::move(job), cost);
        write_ready();
      },
      sink);
  pool.Wait();
  write_ready();
  return result;
}

}  // namespace vestrak
