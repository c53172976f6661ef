// Where textures come from: a lone FSH file (plain or compressed), a BIG
// archive's FSH entries, a file system's archives; masks and missing paths.
#include "engine/texture_source.h"

#include <gtest/gtest.h>

#include "support/corpus_dir.h"
#include "support/error_of.h"
#include "support/file_bytes.h"

namespace vestrak {
namespace {

std::vector<FshSource> Collect(const std::string& path, const std::string& mask = "") {
  std::vector<FshSource> found;
  ForEachFsh(path, mask, [&](FshSource&& source) { found.push_back(std::move(source)); });
  return found;
}

TEST(TextureSourceTest, FindsTheFshOfFilesAndArchives) {
  VESTRAK_REQUIRE_CORPUS();
  const std::vector<FshSource> lone = Collect(testing::CorpusFile("fsh/nfs_AL1.FSH"));
  ASSERT_EQ(lone.size(), 1u);
  EXPECT_EQ(lone[0].archive, "");
  EXPECT_EQ(lone[0].entry, "nfs_AL1.FSH");
  EXPECT_EQ(lone[0].bytes, testing::ReadBytes(testing::CorpusFile("fsh/nfs_AL1.FSH")));

  const std::vector<FshSource> packed = Collect(testing::CorpusFile("refpack/nfs_5go.qfs"));
  ASSERT_EQ(packed.size(), 1u);
  EXPECT_EQ(packed[0].bytes.size(), 922000u);

  const std::vector<FshSource> archive = Collect(testing::CorpusFile("big/nfs_car.viv"));
  std::vector<std::string> names;
  for (const FshSource& source : archive) names.push_back(source.entry);
  EXPECT_EQ(names, (std::vector<std::string>{"fedata.fsh", "dash.qfs"}));
  EXPECT_EQ(archive[1].archive, "nfs_car.viv");
  EXPECT_EQ(archive[1].bytes.size(), 1615856u);

  EXPECT_EQ(Collect(testing::CorpusFile("big/nfs_car.viv"), "DASH.*").size(), 1u);
  EXPECT_EQ(Collect(testing::CorpusFile("fsh/nfs_AL1.FSH"), "*.qfs").size(), 0u);
}

TEST(TextureSourceTest, RefusesWhatIsNotThere) {
  EXPECT_EQ(testing::ErrorOf([] { Collect("no/such/file.fsh"); }),
            "no/such/file.fsh: no such file or folder");
}

}  // namespace
}  // namespace vestrak
