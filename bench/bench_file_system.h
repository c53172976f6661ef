// What the whole-process benchmarks share: synthetic file systems written with
// the program's own archive classes, and running the built program on them.
#ifndef VESTRAK_BENCH_BENCH_FILE_SYSTEM_H_
#define VESTRAK_BENCH_BENCH_FILE_SYSTEM_H_

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "formats/big_archive.h"
#include "formats/fat_index.h"

namespace vestrak::bench {

namespace fs = std::filesystem;

inline std::string ArchivePath(const fs::path& dir, int slot) {
  char name[32];
  std::snprintf(name, sizeof name, "zdata_%.2d.big", slot);
  return (dir / name).string();
}

// Archive slot of dir holding the entries (name, content), added as one batch.
inline void WriteArchive(const fs::path& dir, int slot,
                         std::vector<std::pair<std::string, std::vector<uint8_t>>> entries) {
  BigArchive big(ArchivePath(dir, slot), nullptr);
  big.CreateNew();
  std::vector<std::unique_ptr<MemoryStream>> data;
  std::vector<std::pair<std::string, Stream*>> additions;
  for (auto& [name, content] : entries) {
    data.push_back(std::make_unique<MemoryStream>(std::move(content)));
    additions.emplace_back(name, data.back().get());
  }
  big.ApplyChanges({}, {}, additions);
}

// fifa.fat (made empty first) and the .bh files of archive slots 0 to archives - 1
// of dir, as the program's own rebuild writes them when no game pattern applies.
inline void IndexArchives(const fs::path& dir, int archives) {
  FatIndex fat((dir / "fifa.fat").string(), nullptr);
  fat.CreateEmpty();
  for (int slot = 0; slot < archives; ++slot) {
    BigArchive big(ArchivePath(dir, slot), nullptr);
    big.Open();
    for (int index = 0; index < big.entry_count(); ++index) {
      fat.Add(static_cast<uint8_t>(slot), ReadEntryInfo(big, index));
    }
    std::string header = ArchivePath(dir, slot);
    big.WriteHeaderFile(header.replace(header.size() - 4, 4, ".bh"));
  }
  fat.Save();
}

// A new folder under the system's temp directory, removed with everything in it
// when the object goes.
class TempFolder {
 public:
  explicit TempFolder(const std::string& stem)
      : path_(fs::temp_directory_path() / (stem + std::to_string(std::random_device()()))) {
    fs::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;  // leaving a temp folder behind is not worth a failure
    fs::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Runs command (a shell command line) in dir with its output discarded, then
// removes the log files it left there; returns the exit status and, when
// /usr/bin/time is there, the peak resident memory in KiB (else -1).
inline std::pair<int, long> RunInFolder(const fs::path& dir, const std::string& command) {
  const fs::path rss = dir / "rss.txt";
  std::string line = "cd '" + dir.string() + "' && ";
  const bool timed = fs::exists("/usr/bin/time");
  if (timed) line += "/usr/bin/time -f %M -o '" + rss.string() + "' ";
  line += command + " > /dev/null 2>&1";
  const int status = std::system(line.c_str());
  long peak = -1;
  if (timed) std::ifstream(rss) >> peak;
  fs::remove(rss);
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".log") fs::remove(entry.path());
  }
  return {status, peak};
}

}  // namespace vestrak::bench

#endif  // VESTRAK_BENCH_BENCH_FILE_SYSTEM_H_
