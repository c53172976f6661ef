/*
 * Exercises reading and writing string values in Wine-style registry hives: system.reg for the
 * machine root and user.reg for the current user, both found through WINEPREFIX. The fixture
 * writes both hives into a fresh directory and points WINEPREFIX at it. The tests cover several
 * rules: key and value names match without regard to case, and the Wow6432Node view is searched
 * before the plain key. Missing keys, values or hives read as nullopt, and non-string values
 * raise. Writes replace the hive file by rename, keep every other byte, and refuse files that are
 * not registry hives.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "base/error.h"
#include "platform_test_util.h"

namespace vestrak::platform {
namespace {

using test_util::Inode;
using test_util::Listing;
using test_util::ReadString;
using test_util::ScopedEnvironment;
using test_util::ScopedTempDir;
using test_util::WriteBytes;

constexpr RegistryRoot kMachine = RegistryRoot::kLocalMachine;
constexpr RegistryRoot kUser = RegistryRoot::kCurrentUser;

// Machine hive in which the first key holds a different Install Dir in each view, so a read shows
// which view won. The second key exists only in the 64-bit view, and Version is a dword for the
// non-string test.
const char kSystemReg[] =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to \\\\Machine\n"
    "\n"
    "#arch=win64\n"
    "\n"
    "[Software\\\\EA Sports\\\\FIFA 06] 1143212345\n"
    "#time=1d24f5a2b3c4d5e\n"
    "\"Install Dir\"=\"C:\\\\64-bit view\"\n"
    "\n"
    "[Software\\\\Wow6432Node\\\\EA Sports\\\\FIFA 06] 1143212345\n"
    "#time=1d24f5a2b3c4d5e\n"
    "@=\"FIFA 06\"\n"
    "\"Install Dir\"=\"C:\\\\Program Files\\\\EA SPORTS\\\\FIFA 06\"\n"
    "\"Version\"=dword:00000001\n"
    "\n"
    "[Software\\\\EA Sports\\\\FIFA Manager 06] 1143212345\n"
    "\"Install Dir\"=\"C:\\\\FM06\"\n";

// User hive whose Personal value is a str(2), expandable string with escaped backslashes and
// quotes inside it.
const char kUserReg[] =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n"
    "\n"
    "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 1143212345\n"
    "\"Personal\"=str(2):\"%USERPROFILE%\\\\My \\\"Documents\\\"\"\n";

class RegistryTest : public ::testing::Test {
 protected:
  // dir_ is declared before prefix_, and members construct in declaration order, so the directory
  // exists before WINEPREFIX is pointed at its path.
  RegistryTest() : prefix_("WINEPREFIX", dir_.path()) {
    WriteBytes(dir_ / "system.reg", kSystemReg);
    WriteBytes(dir_ / "user.reg", kUserReg);
  }
  static std::string ErrorOfWrite(RegistryRoot root, const std::string& key,
                                  const std::string& name) {
    // Writes the value x and returns the error message text, which the tests compare whole.
    return test_util::ErrorOf([&] { WriteRegistryString(root, key, name, "x"); });
  }

  ScopedTempDir dir_;
  ScopedEnvironment prefix_;
};

TEST_F(RegistryTest, ReadsTheWow6432NodeViewFirst) {
  EXPECT_EQ(ReadRegistryString(kMachine, "SOFTWARE\\EA SPORTS\\FIFA 06", "Install Dir"),
            "C:\\Program Files\\EA SPORTS\\FIFA 06");
  // An empty value name reads the key's default value, the line written as @ in the hive.
  EXPECT_EQ(ReadRegistryString(kMachine, "software\\ea sports\\fifa 06", ""), "FIFA 06");
  // Only in the 64-bit view: still found there.
  EXPECT_EQ(ReadRegistryString(kMachine, "SOFTWARE\\EA SPORTS\\FIFA Manager 06", "Install Dir"),
            "C:\\FM06");
  // Naming the Wow6432Node path directly also works, and the value name matches in lower case.
  EXPECT_EQ(
      ReadRegistryString(kMachine, "Software\\Wow6432Node\\EA Sports\\FIFA 06", "install dir"),
      "C:\\Program Files\\EA SPORTS\\FIFA 06");
}

TEST_F(RegistryTest, ReadsUserHiveExpandableStringsUnexpanded) {
  EXPECT_EQ(ReadRegistryString(
                kUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                "Personal"),
            "%USERPROFILE%\\My \"Documents\"");
}

TEST_F(RegistryTest, MissingKeysValuesAndHivesReadAsNothing) {
  EXPECT_EQ(ReadRegistryString(kMachine, "SOFTWARE\\EA SPORTS\\FIFA 2005", "Install Dir"),
            std::nullopt);
  EXPECT_EQ(ReadRegistryString(kMachine, "SOFTWARE\\EA SPORTS\\FIFA 06", "Missing"), std::nullopt);
  EXPECT_EQ(ReadRegistryString(kUser, "Software\\EA Sports\\FIFA 06", "Install Dir"), std::nullopt);
  // With WINEPREFIX pointed at a folder that holds no hives, even a present key reads as nothing.
  ScopedEnvironment elsewhere("WINEPREFIX", dir_ / "no_prefix");
  EXPECT_EQ(ReadRegistryString(kMachine, "SOFTWARE\\EA SPORTS\\FIFA 06", "Install Dir"),
            std::nullopt);
}

TEST_F(RegistryTest, ForeignHiveReadsAsNothingAndIsNeverRewritten) {
  // The explicit length of 48 is needed because the text begins with a NUL, which would otherwise
  // end the string at once.
  const std::string junk("\x00\x01[Software\\\\EA Sports\\\\FIFA 06\n\"Install Dir\"=\"x", 48);
  WriteBytes(dir_ / "system.reg", junk);
  EXPECT_EQ(ReadRegistryString(kMachine, "SOFTWARE\\EA SPORTS\\FIFA 06", "Install Dir"),
            std::nullopt);
  EXPECT_EQ(ErrorOfWrite(kMachine, "SOFTWARE\\EA SPORTS\\FIFA 06", "Install Dir"),
            "registry: " + (dir_ / "system.reg") + ": not a Wine registry file");
  // The refused write must leave the foreign file byte for byte as it was.
  EXPECT_EQ(ReadString(dir_ / "system.reg"), junk);
}

TEST_F(RegistryTest, NonStringValueRaises) {
  EXPECT_THROW(ReadRegistryString(kMachine, "SOFTWARE\\EA SPORTS\\FIFA 06", "Version"), Error);
}

TEST_F(RegistryTest, WriteReplacesTheValueKeepingEveryOtherByte) {
  // Read first, so that the read after the write shows the hive read again.
  EXPECT_EQ(ReadRegistryString(kMachine, "SOFTWARE\\EA SPORTS\\FIFA 06", "Install Dir"),
            "C:\\Program Files\\EA SPORTS\\FIFA 06");
  ino_t before = Inode(dir_ / "system.reg");
  // The value name is stored as the caller spelled it, so the old line's name changes too. The
  // backslash and quotes in the new value are escaped in the file.
  WriteRegistryString(kMachine, "SOFTWARE\\EA SPORTS\\FIFA 06", "install dir", "D:\\Games\\\"06\"");
  std::string expected = kSystemReg;
  std::string old_line = "\"Install Dir\"=\"C:\\\\Program Files\\\\EA SPORTS\\\\FIFA 06\"";
  // Traced: the new value D:\Games\"06" becomes D:\\Games\\\"06\" in the file text, with each
  // backslash doubled and each quote escaped.
  expected.replace(expected.find(old_line), old_line.size(),
                   "\"install dir\"=\"D:\\\\Games\\\\\\\"06\\\"\"");
  EXPECT_EQ(ReadString(dir_ / "system.reg"), expected);
  EXPECT_NE(Inode(dir_ / "system.reg"), before);  // replaced by rename, not rewritten in place
  // Only the two hives remain, so the rename left no temporary file behind.
  EXPECT_EQ(Listing(dir_.path()), (std::vector<std::string>{"system.reg", "user.reg"}));
  EXPECT_EQ(ReadRegistryString(kMachine, "SOFTWARE\\EA SPORTS\\FIFA 06", "Install Dir"),
            "D:\\Games\\\"06\"");
}

TEST_F(RegistryTest, WriteCreatesMissingKeyInThe32BitView) {
  WriteRegistryString(kMachine, "SOFTWARE\\EA SPORTS\\FIFA 2005", "Install Dir", "C:\\F05");
  std::string text = ReadString(dir_ / "system.reg");
  // The original text survives as an unchanged prefix, so the new key is added after it.
  EXPECT_EQ(text.substr(0, sizeof kSystemReg - 1), kSystemReg);
  // A new key under SOFTWARE goes into the Wow6432Node view, written with the caller's spelling of
  // the rest of the path.
  EXPECT_NE(text.find("\n[SOFTWARE\\\\Wow6432Node\\\\EA SPORTS\\\\FIFA 2005] "), std::string::npos)
      << text;
  EXPECT_EQ(ReadRegistryString(kMachine, "Software\\EA Sports\\FIFA 2005", "Install Dir"),
            "C:\\F05");
  WriteRegistryString(kUser, "Software\\Vestrak", "", "user default");
  EXPECT_EQ(ReadRegistryString(kUser, "software\\vestrak", ""), "user default");
  EXPECT_EQ(ReadString(dir_ / "system.reg"), text);  // the other hive is untouched
}

TEST_F(RegistryTest, WriteToAMissingHiveRaises) {
  ASSERT_EQ(::unlink((dir_ / "user.reg").c_str()), 0);
  // With the user hive deleted, the write fails at open and must not create the file.
  EXPECT_EQ(ErrorOfWrite(kUser, "Software\\Vestrak", "x"),
            "open: " + (dir_ / "user.reg") + ": No such file or directory");
  EXPECT_FALSE(test_util::Exists(dir_ / "user.reg"));
}

}  // namespace
}  // namespace vestrak::platform
