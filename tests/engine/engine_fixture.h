// Shared helpers of the engine tests: a fresh working directory per test (the
// engine writes its temporary copies into the current directory), byte builders
// for BIG archives, fifa.fat and FSH textures that do not use the formats layer,
// independent parsers for checking what the engine wrote, and a message log.
#ifndef VESTRAK_TESTS_ENGINE_ENGINE_FIXTURE_H_
#define VESTRAK_TESTS_ENGINE_ENGINE_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/events.h"
#include "engine/vkr.h"
#include "script/task.h"

namespace vestrak::testing {

using Bytes = std::vector<uint8_t>;

Bytes ToBytes(std::string_view text);
Bytes ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const Bytes& data);

struct BigFile {
  std::string name;
  Bytes data;
};

// A BIG archive laid out as this system writes it: the header area rounded up to
// 256, every entry at the next multiple of 256, zero padding.
Bytes MakeBig(const std::vector<BigFile>& files, const char* magic = "BIGF");
// An independent reader: the entries (name, data) of a BIG archive. Fails the
// test when a record or an entry lies outside the bytes.
std::vector<BigFile> ParseBig(const Bytes& big);

struct FatRecord {
  uint64_t hash = 0;
  int32_t index = 0;
  uint32_t size = 0;
  uint8_t archive = 0;
  uint8_t compression = 0;
};
struct FatImage {
  std::vector<std::string> names;
  std::vector<FatRecord> records;
};
// fifa.fat bytes: names zdata_00.big .. (archive_count slots) unless given.
Bytes MakeFat(const FatImage& fat);
FatImage ParseFat(const Bytes& fat);
FatImage DefaultFatNames(int archive_count);

// An FSH texture of one image whose text record (reached through one 0x7D block
// and then a 0x70 block) holds "abc,def," + hash, padded to 111 bytes.
Bytes MakeFsh(const std::string& hash, uint8_t fill = 0x11);
// The hash text (last field) of MakeFsh's record, read back independently.
std::string FshHash(const Bytes& fsh);

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // dir_ + relative name.
  std::string Path(const std::string& name) const { return dir_ + name; }
  // A file system in dir_: fifa.fat with archive_count name slots and one record
  // per entry (measured: raw, stored size), and one archive per map element.
  void MakeFs(const std::map<int, std::vector<BigFile>>& archives, int archive_count = 100);
  std::unique_ptr<TVKR> NewEngine(const std::string& fs_dir);
  // Runs mount, prepare, apply, fat and .bh on the file system in dir_.
  void RunFs(TTaskArray tasks, const std::string& game_type = "fifa06");

  // A replace/add task for a file of dir_ (written with data when given).
  TTask FileTask(uint8_t op, const std::string& name, const std::string& file,
                 const Bytes* data = nullptr);
  TTask NameTask(uint8_t op, const std::string& name);

  bool Logged(uint8_t kind, const std::string& text) const;
  std::string Log() const;

  std::string dir_;  // ends with '/'
  TEventer eventer_;
  std::vector<std::pair<uint8_t, std::string>> messages_;

 private:
  std::filesystem::path old_cwd_;
};

}  // namespace vestrak::testing

#endif  // VESTRAK_TESTS_ENGINE_ENGINE_FIXTURE_H_
