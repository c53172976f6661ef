#include "engine_fixture.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include "formats/name_hash.h"

namespace vestrak::testing {

namespace {

void PutLe32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutBe32(Bytes& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
uint32_t GetLe32(const Bytes& in, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | in.at(at + i);
  return v;
}
uint32_t GetBe32(const Bytes& in, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | in.at(at + i);
  return v;
}
size_t Align256(size_t n) { return (n + 255) / 256 * 256; }

}  // namespace

Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const Bytes& data) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

Bytes MakeBig(const std::vector<BigFile>& files, const char* magic) {
  size_t directory = 16;
  for (const BigFile& f : files) directory += 9 + f.name.size();
  size_t offset = Align256(directory);
  Bytes out(magic, magic + 4);
  PutLe32(out, 0);  // archive size, set below
  PutBe32(out, static_cast<uint32_t>(files.size()));
  PutBe32(out, static_cast<uint32_t>(directory));
  std::vector<size_t> offsets;
  for (const BigFile& f : files) {
    offsets.push_back(offset);
    PutBe32(out, static_cast<uint32_t>(offset));
    PutBe32(out, static_cast<uint32_t>(f.data.size()));
    out.insert(out.end(), f.name.begin(), f.name.end());
    out.push_back(0);
    offset += Align256(f.data.size());
  }
  out.resize(Align256(directory), 0);
  for (size_t i = 0; i < files.size(); ++i) {
    out.resize(offsets[i], 0);
    out.insert(out.end(), files[i].data.begin(), files[i].data.end());
    out.resize(Align256(out.size()), 0);
  }
  uint32_t size = static_cast<uint32_t>(out.size());
  std::memcpy(out.data() + 4, &size, 4);  // little-endian host
  return out;
}

std::vector<BigFile> ParseBig(const Bytes& big) {
  std::vector<BigFile> files;
  EXPECT_GE(big.size(), 16u);
  if (big.size() < 16) return files;
  uint32_t count = GetBe32(big, 8);
  size_t at = 16;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset = GetBe32(big, at);
    uint32_t size = GetBe32(big, at + 4);
    at += 8;
    size_t end = at;
    while (end < big.size() && big[end] != 0) ++end;
    EXPECT_LT(end, big.size()) << "name " << i << " runs past the end";
    if (end >= big.size() || offset + static_cast<uint64_t>(size) > big.size()) {
      ADD_FAILURE() << "entry " << i << " outside the archive";
      return files;
    }
    files.push_back({std::string(big.begin() + at, big.begin() + end),
                     Bytes(big.begin() + offset, big.begin() + offset + size)});
    at = end + 1;
  }
  return files;
}

FatImage DefaultFatNames(int archive_count) {
  FatImage fat;
  for (int i = 0; i < archive_count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "zdata_%.2d.big", i);
    fat.names.push_back(name);
  }
  return fat;
}

Bytes MakeFat(const FatImage& fat) {
  Bytes out = ToBytes("BFAT");
  PutLe32(out, 0);
  PutLe32(out, static_cast<uint32_t>(fat.names.size()));
  for (const std::string& name : fat.names) {
    Bytes slot(16, 0);
    std::memcpy(slot.data(), name.data(), std::min<size_t>(16, name.size()));
    out.insert(out.end(), slot.begin(), slot.end());
  }
  PutLe32(out, 0xFFFFFFFFu);
  PutLe32(out, 20);
  PutLe32(out, static_cast<uint32_t>(fat.records.size()));
  for (const FatRecord& r : fat.records) {
    PutLe32(out, static_cast<uint32_t>(r.hash));
    PutLe32(out, static_cast<uint32_t>(r.hash >> 32));
    PutLe32(out, static_cast<uint32_t>(r.index));
    PutLe32(out, r.size);
    out.push_back(r.archive);
    out.push_back(r.compression);
    out.push_back(0);
    out.push_back(0);
  }
  PutLe32(out, 0xFFFFFFFFu);
  return out;
}

FatImage ParseFat(const Bytes& fat) {
  FatImage image;
  EXPECT_EQ(std::string(fat.begin(), fat.begin() + 4), "BFAT");
  uint32_t count = GetLe32(fat, 8);
  size_t at = 12;
  for (uint32_t i = 0; i < count; ++i, at += 16) {
    std::string name(fat.begin() + at, fat.begin() + at + 16);
    image.names.push_back(name.substr(0, name.find('\0')));
  }
  uint32_t record_size = GetLe32(fat, at + 4);
  uint32_t records = GetLe32(fat, at + 8);
  EXPECT_EQ(record_size, 20u);
  at += 12;
  for (uint32_t i = 0; i < records; ++i, at += record_size) {
    FatRecord r;
    r.hash = GetLe32(fat, at) | (static_cast<uint64_t>(GetLe32(fat, at + 4)) << 32);
    r.index = static_cast<int32_t>(GetLe32(fat, at + 8));
    r.size = GetLe32(fat, at + 12);
    r.archive = fat.at(at + 16);
    r.compression = fat.at(at + 17);
    image.records.push_back(r);
  }
  EXPECT_EQ(fat.size(), at + 4) << "trailing marker";
  return image;
}

Bytes MakeFsh(const std::string& hash, uint8_t fill) {
  Bytes out = ToBytes("SHPI");
  PutLe32(out, 155);
  PutLe32(out, 1);
  out.insert(out.end(), {'G', 'I', 'M', 'X'});
  out.insert(out.end(), {'i', 'm', 'g', '0'});
  PutLe32(out, 24);
  PutLe32(out, 0x7D | (16u << 8));  // pixel block, next block 16 bytes on
  out.insert(out.end(), 12, fill);
  PutLe32(out, 0x70);  // the text block: its header is read as the count 112
  std::string text = "abc,def," + hash;
  out.insert(out.end(), text.begin(), text.end());
  out.resize(155, 0);
  return out;
}

std::string FshHash(const Bytes& fsh) {
  const uint32_t count = GetLe32(fsh, 40);  // N, then N - 1 bytes of text
  if (count < 1 || 44 + count - 1 > fsh.size()) return "<bad record>";
  std::string text(fsh.begin() + 44, fsh.begin() + 44 + count - 1);
  text = text.substr(0, text.find('\0'));
  return text.substr(text.rfind(',') + 1);
}

void EngineTest::SetUp() {
  std::random_device random;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("vestrak-" + std::string(info->name()) + "-" +
                               std::to_string(random()));
  std::filesystem::create_directories(dir);
  dir_ = dir.string() + "/";
  old_cwd_ = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  eventer_.OnEvent = [this](const void*, uint8_t kind, const std::string& text) {
    messages_.emplace_back(kind, text);
  };
}

void EngineTest::TearDown() {
  std::filesystem::current_path(old_cwd_);
  std::error_code ignored;  // a leftover read-only file must not fail the next test
  std::filesystem::remove_all(dir_, ignored);
}

void EngineTest::MakeFs(const std::map<int, std::vector<BigFile>>& archives, int archive_count) {
  FatImage fat = DefaultFatNames(archive_count);
  for (const auto& [slot, files] : archives) {
    WriteBytes(Path(fat.names.at(slot)), MakeBig(files));
    for (size_t i = 0; i < files.size(); ++i) {
      fat.records.push_back({NameHash(files[i].name), static_cast<int32_t>(i),
                             static_cast<uint32_t>(files[i].data.size()),
                             static_cast<uint8_t>(slot), 0});
    }
  }
  WriteBytes(Path("fifa.fat"), MakeFat(fat));
}

std::unique_ptr<TVKR> EngineTest::NewEngine(const std::string& fs_dir) {
  auto engine = std::make_unique<TVKR>(fs_dir);
  engine->Eventer = &eventer_;
  return engine;
}

void EngineTest::RunFs(TTaskArray tasks, const std::string& game_type) {
  auto engine = NewEngine(dir_);
  engine->GameType = game_type;
  engine->MountFS();
  engine->MountBigs({});
  engine->PrepareTasks(tasks);
  engine->ApplyTasks();
  engine->WriteFat();
  engine->WriteHeaderFiles();
}

TTask EngineTest::FileTask(uint8_t op, const std::string& name, const std::string& file,
                           const Bytes* data) {
  if (data) WriteBytes(Path("src/" + file), *data);
  TTask task;
  task.Op = op;
  task.Name = name;
  task.FileName = file;
  task.Dir = Path("src/");
  return task;
}

TTask EngineTest::NameTask(uint8_t op, const std::string& name) {
  TTask task;
  task.Op = op;
  task.Name = name;
  return task;
}

bool EngineTest::Logged(uint8_t kind, const std::string& text) const {
  for (const auto& [k, t] : messages_) {
    if (k == kind && t == text) return true;
  }
  return false;
}

std::string EngineTest::Log() const {
  std::string log;
  for (const auto& [k, t] : messages_) log += std::to_string(k) + ": " + t + "\n";
  return log;
}

}  // namespace vestrak::testing
