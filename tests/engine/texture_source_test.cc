// Where textures come from: a lone FSH file (plain or compressed), a BIG
// archive's FSH entries, a file system's archives; masks and missing paths; an
// archive whose entries share their compressed data.
#include "engine/textures/texture_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/byte_order.h"
#include "codecs/refpack.h"
#include "support/archive_bytes.h"
#include "support/corpus_dir.h"
#include "support/error_of.h"
#include "support/file_bytes.h"
#include "support/scoped_temp_dir.h"

namespace vestrak {
namespace {

using testing::Bytes;

// Moves every source into a vector in the order the callback receives them.
std::vector<FshSource> Collect(const std::string& path, const std::string& mask = "") {
  std::vector<FshSource> found;
  ForEachFsh(path, mask, [&](FshSource&& source) { found.push_back(std::move(source)); });
  return found;
}

TEST(TextureSourceTest, FindsTheFshOfFilesAndArchives) {
  VESTRAK_REQUIRE_CORPUS();
  const std::vector<FshSource> lone = Collect(testing::CorpusFile("fsh/nfs_AL1.FSH"));
  ASSERT_EQ(lone.size(), 1u);
  // A lone file has an empty archive name, its own file name as the entry, and its bytes as they
  // stand on disk.
  EXPECT_EQ(lone[0].archive, "");
  EXPECT_EQ(lone[0].entry, "nfs_AL1.FSH");
  EXPECT_EQ(lone[0].bytes, testing::ReadBytes(testing::CorpusFile("fsh/nfs_AL1.FSH")));

  const std::vector<FshSource> packed = Collect(testing::CorpusFile("refpack/nfs_5go.qfs"));
  ASSERT_EQ(packed.size(), 1u);
  // The RefPack file is handed over decoded, at 922000 bytes rather than its stored size.
  EXPECT_EQ(packed[0].bytes.size(), 922000u);

  const std::vector<FshSource> archive = Collect(testing::CorpusFile("big/nfs_car.viv"));
  std::vector<std::string> names;
  for (const FshSource& source : archive) names.push_back(source.entry);
  // Entries come in archive order, only the FSH ones among them, each carrying the archive's file
  // name.
  EXPECT_EQ(names, (std::vector<std::string>{"fedata.fsh", "dash.qfs"}));
  EXPECT_EQ(archive[1].archive, "nfs_car.viv");
  EXPECT_EQ(archive[1].bytes.size(), 1615856u);

  // Masks match entry names regardless of case, "DASH.*" finding "dash.qfs". A lone file is
  // filtered by its own name, so "*.qfs" drops nfs_AL1.FSH.
  EXPECT_EQ(Collect(testing::CorpusFile("big/nfs_car.viv"), "DASH.*").size(), 1u);
  EXPECT_EQ(Collect(testing::CorpusFile("fsh/nfs_AL1.FSH"), "*.qfs").size(), 0u);
}

// An archive of `count` entries whose directory points every one at the same
// compressed FSH: one 512x512 image of one colour, 1 MiB decoded, a few KB stored.
Bytes SharedDataArchive(int count, size_t* fsh_size) {
  Bytes fsh = testing::ToBytes("SHPI");
  // 16+8+16 bytes of headers plus 512x512x4 pixel bytes gives 1048616 bytes, all first filled with
  // 0x40; the header fields are then written over that fill.
  fsh.resize(16 + 8 + 16 + 512 * 512 * 4, 0x40);
  StoreLittleEndian32(&fsh[4], static_cast<uint32_t>(fsh.size()));
  StoreLittleEndian32(&fsh[8], 1);
  std::memcpy(&fsh[12], "GIMX", 4);
  std::memcpy(&fsh[16], "tile", 4);
  StoreLittleEndian32(&fsh[20], 24);
  StoreLittleEndian32(&fsh[24], 0x7D);
  StoreLittleEndian32(&fsh[28], 512 | 512 << 16);
  *fsh_size = fsh.size();
  std::vector<testing::BigFile> files;
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "t%03d.fsh", i);
    // Only the first entry gets data. The others are added empty so that MakeBig lays out their
    // directory records, which are then pointed at the first entry's data.
    files.push_back({name, i == 0 ? RefPackCompress(fsh.data(), fsh.size()) : Bytes{}});
  }
  Bytes big = testing::MakeBig(files);
  // Each record is 8 bytes of offset and size plus the 9-byte name "t000.fsh" with its NUL, 17
  // bytes in all. Record i therefore starts at 16+17*i, and copying its first 8 bytes points it at
  // entry 0's data.
  const Bytes first(big.begin() + 16, big.begin() + 24);  // the first entry's offset and size
  for (int i = 1; i < count; ++i) std::copy(first.begin(), first.end(), big.begin() + 16 + 17 * i);
  return big;
}

TEST(TextureSourceTest, DecodesSharedDataOnlyAsFarAsTheArchiveCanHoldIt) {
  testing::ScopedTempDir dir;
  size_t fsh_size = 0;
  const Bytes big = SharedDataArchive(300, &fsh_size);
  testing::WriteBytes(dir / "many.big", big);
  std::vector<std::string> warnings;
  MessageSink sink([&](MessageKind kind, const std::string& text) {
    if (kind == MessageKind::kWarning) warnings.push_back(text);
  });
  size_t decoded = 0;
  ForEachFsh(
      dir / "many.big", "",
      [&](FshSource&& source) {
        EXPECT_EQ(source.bytes.size(), fsh_size);
        ++decoded;
      },
      &sink);
  // 257 times the archive's size holds this many decodings, not 300.
  const size_t held = 257 * big.size() / fsh_size;
  ASSERT_LT(held, 10u);
  EXPECT_EQ(decoded, held);
  char first_refused[16];
  // The first entry refused is the one whose zero-based index equals held, since entries 0 to
  // held-1 were decoded.
  std::snprintf(first_refused, sizeof first_refused, "t%03zu.fsh", held);
  EXPECT_EQ(
      warnings,
      std::vector<std::string>{
          "many.big: " + std::to_string(300 - held) + " entries not read, from \"" + first_refused +
          "\" on: the entries would decode to more than 257 times the archive's size, "
          "which only entries sharing their data do; the archive is damaged: restore it "
          "(--verify names the entries)"});
}

TEST(TextureSourceTest, RefusesWhatIsNotThere) {
  // The error names the path as given, followed by the reason.
  EXPECT_EQ(testing::ErrorOf([] { Collect("no/such/file.fsh"); }),
            "no/such/file.fsh: no such file or folder");
}

}  // namespace
}  // namespace vestrak
