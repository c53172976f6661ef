/*
 * Tests FsLock, a lock on a named file taken either shared or exclusive. Shared takers coexist, an
 * exclusive one keeps out every other taker, and a refused take throws a file-in-use error naming
 * the path. A shared take on a missing file returns null without creating it, and the file stays
 * after release. A forked holder shows that the lock ends with its process.
 */
#include "platform/fs_lock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform_test_util.h"

namespace vestrak::platform {
namespace {

using test_util::ErrorOf;
using test_util::Exists;
using test_util::ScopedTempDir;

TEST(FsLockTest, SharedLocksGoTogetherAnExclusiveOneStandsAlone) {
  ScopedTempDir dir;
  const std::string path = dir / "fifa.fat.lock";
  const std::string in_use = "lock: " + path + ": file is in use";
  auto take = [&path](LockMode mode) { return FsLock::Take(path, mode); };

  // A reader never makes the file.
  EXPECT_EQ(take(LockMode::kShared), nullptr);
  EXPECT_FALSE(Exists(path));

  auto writer = take(LockMode::kExclusive);
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(ErrorOf([&] { take(LockMode::kExclusive); }), in_use);
  EXPECT_EQ(ErrorOf([&] { take(LockMode::kShared); }), in_use);
  writer.reset();
  EXPECT_TRUE(Exists(path));  // the file stays for the next run

  auto reader = take(LockMode::kShared);
  auto other_reader = take(LockMode::kShared);
  ASSERT_NE(reader, nullptr);
  ASSERT_NE(other_reader, nullptr);
  EXPECT_EQ(ErrorOf([&] { take(LockMode::kExclusive); }), in_use);
  reader.reset();
  other_reader.reset();
  // Once both readers are gone, an exclusive take succeeds again.
  EXPECT_NE(take(LockMode::kExclusive), nullptr);
}

TEST(FsLockTest, TheLockGoesWithTheProcessThatHeldIt) {
  ScopedTempDir dir;
  const std::string path = dir / "fifa.fat.lock";
  {
    // Held until the child ends, as by a run that is killed.
    test_util::HoldingChild run([&path] { FsLock::Take(path, LockMode::kExclusive).release(); });
    EXPECT_EQ(ErrorOf([&] { FsLock::Take(path, LockMode::kExclusive); }),
              "lock: " + path + ": file is in use");
  }
  EXPECT_NE(FsLock::Take(path, LockMode::kExclusive), nullptr);
}

}  // namespace
}  // namespace vestrak::platform
