/*
 * Tests the registry string functions against the real Windows registry under a key of the tests'
 * own. The fixture's TearDown deletes that key from both roots and both the 32- and 64-bit views
 * after every test. Its helpers SetRaw and InView write and probe the local-machine key in one
 * chosen view without going through the code under test. The tests cover round trips under both
 * roots, which view writes go to and reads prefer, and how non-string types are handled.
 */
#include "base/error.h"
#include "platform/registry.h"
#include "win32_test_util.h"

namespace vestrak::platform {
namespace {

// A key of the tests' own under both roots, removed from both views afterwards.
constexpr char kKey[] = "Software\\Vestrak Platform Tests";

class RegistryWin32Test : public ::testing::Test {
 protected:
  void TearDown() override {
    // Each view can hold its own copy of the key, so both are deleted. Failures, such as a key
    // that was never made, are ignored.
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
      for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        ::RegDeleteKeyExA(root, kKey, view, 0);
      }
    }
  }

  // Sets a value directly, in one view, bypassing the code under test.
  static void SetRaw(REGSAM view, const char* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    // A failed ASSERT in this void helper returns from the helper only, not from the calling test.
    ASSERT_EQ(::RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_SET_VALUE | view,
                                nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(::RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size),
              ERROR_SUCCESS);
    ::RegCloseKey(key);
  }

  static bool InView(REGSAM view, const char* name) {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ | view, &key) != ERROR_SUCCESS) {
      return false;
    }
    // Null buffers ask only whether the value exists.
    bool found = ::RegQueryValueExA(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    ::RegCloseKey(key);
    return found;
  }
};

TEST_F(RegistryWin32Test, WritesAndReadsStringsUnderBothRoots) {
  for (RegistryRoot root : {RegistryRoot::kLocalMachine, RegistryRoot::kCurrentUser}) {
    // Each root starts without the value, so any value found later was written by this loop.
    EXPECT_EQ(ReadRegistryString(root, kKey, "Install Dir"), std::nullopt);
    WriteRegistryString(root, kKey, "Install Dir", "C:\\Games\\FIFA 06");
    // An empty name addresses the key's default value.
    WriteRegistryString(root, kKey, "", "default");
    // An empty string reads back as empty, not as nullopt.
    WriteRegistryString(root, kKey, "Empty", "");
    EXPECT_EQ(ReadRegistryString(root, kKey, "Install Dir"), "C:\\Games\\FIFA 06");
    EXPECT_EQ(ReadRegistryString(root, kKey, ""), "default");
    EXPECT_EQ(ReadRegistryString(root, kKey, "Empty"), "");
    EXPECT_EQ(ReadRegistryString(root, kKey, "Other"), std::nullopt);
    EXPECT_EQ(ReadRegistryString(root, "Software\\Vestrak Missing Key", "x"), std::nullopt);
  }
}

TEST_F(RegistryWin32Test, WritesGoToThe32BitViewAndReadsFallBackTo64Bit) {
  WriteRegistryString(RegistryRoot::kLocalMachine, kKey, "Written", "x");
  // The write lands in the 32-bit view only.
  EXPECT_TRUE(InView(KEY_WOW64_32KEY, "Written"));
  EXPECT_FALSE(InView(KEY_WOW64_64KEY, "Written"));

  const char only64[] = "sixty-four";
  // sizeof counts the terminating zero along with the text.
  SetRaw(KEY_WOW64_64KEY, "Only64", REG_SZ, only64, sizeof only64);
  EXPECT_EQ(ReadRegistryString(RegistryRoot::kLocalMachine, kKey, "Only64"), "sixty-four");
  const char only32[] = "thirty-two";
  SetRaw(KEY_WOW64_64KEY, "Both", REG_SZ, only64, sizeof only64);
  SetRaw(KEY_WOW64_32KEY, "Both", REG_SZ, only32, sizeof only32);
  // When the name exists in both views, the 32-bit copy is read.
  EXPECT_EQ(ReadRegistryString(RegistryRoot::kLocalMachine, kKey, "Both"), "thirty-two");
}

TEST_F(RegistryWin32Test, ExpandableStringsStayUnexpandedAndOtherTypesRaise) {
  const char expandable[] = "%SystemRoot%\\x";
  SetRaw(KEY_WOW64_32KEY, "Expand", REG_EXPAND_SZ, expandable, sizeof expandable);
  EXPECT_EQ(ReadRegistryString(RegistryRoot::kLocalMachine, kKey, "Expand"), "%SystemRoot%\\x");
  // Stored without its terminator, as some installers do.
  SetRaw(KEY_WOW64_32KEY, "Bare", REG_SZ, "abc", 3);
  EXPECT_EQ(ReadRegistryString(RegistryRoot::kLocalMachine, kKey, "Bare"), "abc");

  DWORD number = 5;
  SetRaw(KEY_WOW64_32KEY, "Number", REG_DWORD, &number, sizeof number);
  // The error names the root, the full key path and the value name.
  EXPECT_ERROR_MESSAGE(
      ReadRegistryString(RegistryRoot::kLocalMachine, kKey, "Number"),
      std::string("registry: HKEY_LOCAL_MACHINE\\") + kKey + "\\Number: value is not a string");
}

}  // namespace
}  // namespace vestrak::platform
