/*
 * Checks that the open-file registry maps a file identity to the name a handle was opened under
 * while any handle is open, that passing a handle excludes that handle, and that the entry is gone
 * once every handle closes.
 */
#include "platform/open_file_registry.h"

#include <gtest/gtest.h>

#include <string>

#include "platform_test_util.h"

namespace vestrak::platform {
namespace {

using test_util::ScopedTempDir;
using test_util::WriteBytes;

TEST(OpenFileRegistryTest, OpenFilesAreKnownByIdentityUntilClosed) {
  ScopedTempDir dir;
  WriteBytes(dir / "a", "a");
  const FileIdentity identity = *IdentityOf(dir / "a");
  EXPECT_EQ(NameOfOpenFile(identity), std::nullopt);
  {
    auto first = File::Open(dir / "a", OpenMode::kRead);
    EXPECT_EQ(NameOfOpenFile(identity), dir / "a");
    EXPECT_EQ(NameOfOpenFile(identity, first.get()), std::nullopt);
    auto second = File::Open(dir.path() + "/./A", OpenMode::kReadWrite);
    // With first excluded, the name comes back exactly as passed, with its ./ and capital A, so
    // the match is by identity rather than by text.
    EXPECT_EQ(NameOfOpenFile(identity, first.get()), dir.path() + "/./A");
  }
  EXPECT_EQ(NameOfOpenFile(identity), std::nullopt);
}

}  // namespace
}  // namespace vestrak::platform
