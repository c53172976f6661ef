/*
 * Checks WineHive, which parses the text of a Wine registry file into keys and typed values and
 * edits that text in place. Each test builds a hive from a string, usually kHive, then queries it
 * with Find, HasKey, HasSignature and IsWin64, or changes it with SetString. Edits are checked by
 * comparing text() with the input after only the expected change is applied. Key and value names
 * match regardless of case, damaged lines read as missing rather than failing, and written values
 * are escaped so that they read back unchanged.
 */
#include "platform/wine_hive.h"

#include <gtest/gtest.h>

#include <string>

namespace vestrak::platform {
namespace {

using Type = HiveValue::Type;

// One hive covering the format's cases: a header, an arch line, a key using every string escape,
// typed and hex values continued with a trailing backslash, a name set twice, a key name with an
// escaped bracket, and a section of damaged lines. Several tests build their expected text by
// editing this string, so changing it changes their expectations.
const char kHive[] =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to \\\\Machine\n"
    "\n"
    "#arch=win64\n"
    "\n"
    "[Software\\\\EA Sports\\\\FIFA 06] 1143212345\n"
    "#time=1d24f5a2b3c4d5e\n"
    "@=\"default text\"\n"
    "\"Install Dir\"=\"C:\\\\Program Files\\\\EA SPORTS\\\\FIFA 06\\\\\"\n"
    "\"Quoted \\\"name\\\"\"=\"say \\\"hi\\\"\\tand\\nmore\"\n"
    "\"Expand\"=str(2):\"%ProgramFiles%\\\\x\"\n"
    "\"Count\"=dword:00000001\n"
    "\"Blob\"=hex:01,02,\\\n"
    "  03,04\n"
    "\"Wide\"=hex(2):41,00,e9,00,\\\n"
    "  3d,d8,00,de,00,00\n"
    "\"Accent\"=\"caf\\x00e9 \\x4e2d\\x6587\"\n"
    "\"Octal\"=\"a\\033b\"\n"
    "\"Twice\"=\"first\"\n"
    "\"Twice\"=\"second\"\n"
    "\n"
    "[Software\\\\Odd\\]Name\\\\Sub] 1143212345\n"
    "\"v\"=\"1\"\n"
    "\n"
    "[Software\\\\Broken] 1\n"
    "\"Unterminated\"=\"abc\n"
    "\"NoEquals\" \"x\"\n"
    "\"Unknown\"=weird:1\n"
    "garbage line \\\n"
    "\"After\"=\"ok\"\n";

// Treats a missing value and a non-string type the same way, as nullopt, so that each check is a
// single EXPECT_EQ against the string data.
std::optional<std::string> Text(const WineHive& hive, std::string_view key, std::string_view name) {
  std::optional<HiveValue> value = hive.Find(key, name);
  if (!value || value->type == Type::kOther) return std::nullopt;
  return value->data;
}

TEST(WineHiveTest, ReadsStringsWithEveryEscape) {
  WineHive hive(kHive);
  // The case differs from the key in the file on purpose, because key matching ignores case.
  const char* key = "SOFTWARE\\ea sports\\FIFA 06";
  EXPECT_TRUE(hive.HasSignature());
  EXPECT_TRUE(hive.IsWin64());
  EXPECT_EQ(Text(hive, key, ""), "default text");
  // Each doubled backslash in the file becomes a single one in the data.
  EXPECT_EQ(Text(hive, key, "install dir"), "C:\\Program Files\\EA SPORTS\\FIFA 06\\");
  EXPECT_EQ(Text(hive, key, "Quoted \"name\""), "say \"hi\"\tand\nmore");
  // The file's \x escapes come back as UTF-8 bytes in data.
  EXPECT_EQ(Text(hive, key, "Accent"), "caf\xc3\xa9 \xe4\xb8\xad\xe6\x96\x87");
  // A backslash followed by octal digits gives one byte. The literal is split so that the b is not
  // read as another hex digit of the \x1b escape.
  EXPECT_EQ(Text(hive, key, "Octal"),
            "a\x1b"
            "b");
  EXPECT_EQ(Text(hive, key, "Twice"), "second");  // Wine keeps the last
  // A leading backslash, a doubled separator and a trailing backslash in the query are all
  // tolerated, and the file's escaped ] matches a plain one.
  EXPECT_EQ(Text(hive, "\\Software\\\\Odd]Name\\Sub\\", "v"), "1");
}

TEST(WineHiveTest, TellsStringTypesFromOthers) {
  WineHive hive(kHive);
  const char* key = "Software\\EA Sports\\FIFA 06";
  EXPECT_EQ(hive.Find(key, "Expand")->type, Type::kExpandString);
  EXPECT_EQ(hive.Find(key, "Expand")->data, "%ProgramFiles%\\x");  // not expanded
  // dword and plain hex values are both reported as kOther.
  EXPECT_EQ(hive.Find(key, "Count")->type, Type::kOther);
  EXPECT_EQ(hive.Find(key, "Blob")->type, Type::kOther);
  // An expandable string stored as UTF-16 bytes, a surrogate pair included.
  EXPECT_EQ(hive.Find(key, "Wide")->type, Type::kExpandString);
  // The hex(2) bytes are read as UTF-16 and converted to UTF-8. The zero pair that terminates them
  // is not part of data.
  EXPECT_EQ(hive.Find(key, "Wide")->data, "A\xc3\xa9\xf0\x9f\x98\x80");
}

TEST(WineHiveTest, DamagedLinesReadAsMissing) {
  WineHive hive(kHive);
  // Each damaged line is skipped on its own: an unterminated string, a missing '=', and an unknown
  // type.
  EXPECT_FALSE(hive.Find("Software\\Broken", "Unterminated"));
  EXPECT_FALSE(hive.Find("Software\\Broken", "NoEquals"));
  EXPECT_FALSE(hive.Find("Software\\Broken", "Unknown"));
  // After is still found even though the garbage line before it ends in a backslash.
  EXPECT_EQ(Text(hive, "Software\\Broken", "After"), "ok");
  EXPECT_FALSE(hive.Find("Software\\EA Sports", "Install Dir"));  // no inheritance
  EXPECT_FALSE(hive.HasKey("Software\\Missing"));

  // Each text is empty, cut off inside a key header or a value, not in the text format, or holds a
  // value outside any key. None of them yields Key/v or counts as signed.
  const char* foreign[] = {"",
                           "\xff\xfe[\x00",
                           "[",
                           "[a\\",
                           "[Key] 1\n\"v\"=str(2):\"x",
                           "[Key] 1\n\"v\"=hex(2):4",
                           "[Key] 1\n@",
                           "\"v\"=\"outside any key\""};
  for (const char* text : foreign) {
    WineHive damaged(text);
    EXPECT_FALSE(damaged.Find("Key", "v")) << text;
    EXPECT_FALSE(damaged.HasSignature());
  }
}

TEST(WineHiveTest, SetReplacesOnlyTheValueLine) {
  WineHive hive(kHive);
  // The key and name are given in a different case but still match the existing Blob. Its value
  // line is replaced, using the name as passed, and its continuation line goes with it.
  hive.SetString("software\\EA SPORTS\\fifa 06", "BLOB", "x", 0);
  std::string expected = kHive;
  // The expected text swaps Blob's two physical lines for one line, so every other byte of the
  // file must stay the same.
  expected.replace(expected.find("\"Blob\"=hex:"),
                   std::string("\"Blob\"=hex:01,02,\\\n  03,04").size(), "\"BLOB\"=\"x\"");
  EXPECT_EQ(hive.text(), expected);
}

TEST(WineHiveTest, SetAddsLineAtTheEndOfTheSection) {
  WineHive hive(kHive);
  // The name and value hold a quote, a backslash, a tab and non-ASCII UTF-8, all of which must be
  // escaped when written.
  hive.SetString("Software\\Odd]Name\\Sub", "New \"one\"", "C:\\x\ty\xc3\xa9", 0);
  std::string expected = kHive;
  // 8 is the length of "v"="1" plus its newline, so the new line goes right after the section's
  // last value and before the blank line.
  expected.insert(expected.find("\"v\"=\"1\"\n") + 8,
                  "\"New \\\"one\\\"\"=\"C:\\\\x\\ty\\x00e9\"\n");
  EXPECT_EQ(hive.text(), expected);
  EXPECT_EQ(Text(hive, "Software\\Odd]Name\\Sub", "new \"ONE\""), "C:\\x\ty\xc3\xa9");
}

TEST(WineHiveTest, SetAppendsANewSectionAndKeepsCrLf) {
  // The input uses CRLF and has no final newline. The writer first ends the last line, then uses
  // CRLF for every line it adds.
  WineHive hive("WINE REGISTRY Version 2\r\n\r\n[A] 1\r\n\"x\"=\"1\"");
  hive.SetString("A", "y", "2", 0);
  // A new key is appended as a section after a blank line. Its header doubles the backslashes,
  // escapes the brackets and carries the given timestamp, and a #time line follows it.
  hive.SetString("New\\Key[1]", "", "default", 1143212345);
  EXPECT_EQ(hive.text(),
            "WINE REGISTRY Version 2\r\n\r\n[A] 1\r\n\"x\"=\"1\"\r\n\"y\"=\"2\"\r\n"
            "\r\n[New\\\\Key\\[1\\]] 1143212345\r\n#time=1c64f537e828280\r\n@=\"default\"\r\n");
  EXPECT_EQ(Text(hive, "new\\key[1]", ""), "default");
}

TEST(WineHiveTest, EscapedTextRoundTrips) {
  const std::string values[] = {
      "plain",
      "",
      "back\\slash\\",
      "\"quoted\"",
      "tab\tnl\ncr\r",
      std::string("nul\0x", 5),
      "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",  // two-, three- and four-byte UTF-8
      "hex\xc3\xa9"
      "abc",  // an escape followed by hex digits
      "\x7f\x01\x1f"
      "7",
  };
  for (const std::string& value : values) {
    // Each value is written into a hive that has only the header, so a new section is made before
    // the value is read back.
    WineHive hive("WINE REGISTRY Version 2\n");
    hive.SetString("K", "n", value, 0);
    EXPECT_EQ(Text(hive, "K", "n"), value) << hive.text();
  }
  // Bytes that are no UTF-8 come back as the Latin-1 characters they would be.
  WineHive hive("WINE REGISTRY Version 2\n");
  hive.SetString("K", "n", "\xe9t\xe9", 0);
  EXPECT_EQ(Text(hive, "K", "n"), "\xc3\xa9t\xc3\xa9");
}

}  // namespace
}  // namespace vestrak::platform
