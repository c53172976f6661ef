// File names that mean something in the script language (a comma, quotes, "|",
// ";", "$x$", "[slash]", blanks at the ends, "*" and "?") or that are unusual
// (255 bytes, not UTF-8) go through every operation that takes a name: each
// entry holds the name's bytes and gives the file back byte for byte. The same
// names work in a script where the language lets them be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli_fixture.h"

namespace vestrak::testing {
namespace {

struct NameCase {
  const char* what;
  std::string name;              // the file's name on disk
  std::string entry;             // the entry's name ("": the file's)
  bool windows_can_hold = true;  // else skipped under a runner
  // Whether a script can write it as the first field of an -e line: the
  // language cuts fields at commas, trims them and reads quotes.
  bool script_can_write = true;
};

class FileNamesTest : public CliTest {
 protected:
  std::optional<Bytes> EntryData(const std::string& big, const std::string& name) const {
    for (const BigFile& file : ParseBig(ReadBytes(Path(big)))) {
      if (file.name == name) return file.data;
    }
    return std::nullopt;
  }
  // Exit code 0 without a warning or fatal error: the operation did what it said.
  static bool Clean(const RunResult& r) {
    return r.code == 0 && r.Output().find("     WARNING ") == std::string::npos &&
           r.Output().find("     FATAL ") == std::string::npos;
  }
  void CopyExample(const std::string& name, const std::string& to) const {
    WriteBytes(Path(to), ReadBytes(std::string(VESTRAK_SOURCE_DIR) + "/examples/mods/" + name));
  }
};

TEST_F(FileNamesTest, EveryOperationKeepsTheBytesOfTheNameItIsGiven) {
  const std::vector<NameCase> cases = {
      {"comma", "my,mods.txt", "", true, false},
      {"double quote", "5\" disk.txt", "", false, false},
      {"single quote", "it's.txt", "", true, false},
      {"bar", "a|c.txt", "", false},
      {"semicolon", ";semi;colon.txt", ""},
      {"dollars", "$x$.txt", ""},
      // A file's name written by extraction stands for the entry's folders.
      {"escaped slash", "kits[slash]home.txt", "kits/home.txt"},
      {"blanks at the ends", "  blanks.txt  ", "", false, false},
      // "*" and "?" make a file argument a mask, which finds the file of that
      // name, and an internal name given to -e or -del a mask, which matches the
      // entry of that name (-e then writes it under its own name, into the
      // folder of the name given, which here is the same file).
      {"star", "star*.txt", "", false},
      {"question mark", "what?.txt", "", false},
      // Its full path is past what the Windows build's path functions take.
      {"255 bytes", std::string(251, 'n') + ".txt", "", false},
      {"not UTF-8", "caf\xe9\xff.txt", "", false},
  };
  const Bytes one = ToBytes("first content");
  const Bytes two = ToBytes("second content, longer than the first");
  const Bytes three = ToBytes("third");
  for (size_t i = 0; i < cases.size(); ++i) {
    const NameCase& c = cases[i];
    if (UnderRunner() && !c.windows_can_hold) continue;
    SCOPED_TRACE(c.what);
    const std::string d = "c" + std::to_string(i) + "/";
    const std::string& name = c.name;
    const std::string entry = c.entry.empty() ? name : c.entry;
    WriteBytes(Path(d + "src/" + name), one);
    WriteBytes(Path(d + "new/" + name), two);
    // Folders that exist, so that no operation has a folder to report.
    for (const char* folder : {"fs", "out", "big_out", "script_out", "depacked"})
      std::filesystem::create_directories(Path(d + folder));

    const std::string fs = d + "fs", fs_big = d + "fs/zdata_01.big", big = d + "x.big";
    // Runs one operation, which must end cleanly, then checks the entry of archive.
    auto leaves = [&](const std::vector<std::string>& args, const std::string& archive,
                      const std::optional<Bytes>& data) {
      const RunResult r = Run(args);
      EXPECT_TRUE(Clean(r)) << args[0] << "\n" << r.Output();
      EXPECT_EQ(EntryData(archive, entry), data) << args[0];
    };
    // The same, then checks the file the operation wrote.
    auto writes = [&](const std::vector<std::string>& args, const std::string& file,
                      const Bytes& data) {
      const RunResult r = Run(args);
      EXPECT_TRUE(Clean(r)) << args[0] << "\n" << r.Output();
      EXPECT_EQ(ReadBytes(Path(file)), data) << args[0];
    };
    leaves({"-createfs", fs, d + "src/" + name}, fs_big, one);
    leaves({"-r", fs, d + "new/" + name}, fs_big, two);
    writes({"-e", fs, entry, d + "out/" + name}, d + "out/" + name, two);
    leaves({"-del", fs, entry}, fs_big, std::nullopt);
    leaves({"-a", fs, d + "src/" + name}, fs_big, one);
    leaves({"-ar", fs, d + "new/" + name}, fs_big, two);
    ExpectFatMatchesArchives(fs);
    leaves({"-createbig", big, d + "src/" + name}, big, one);
    writes({"-e", big, entry, d + "big_out/" + name}, d + "big_out/" + name, one);
    writes({"-depackbig", big, d + "depacked"}, d + "depacked/" + name, one);
    if (c.script_can_write) {
      WriteBytes(Path(d + "third/" + name), three);
      WriteBytes(Path(d + "script.txt"), "mountfs " + fs + "\n-e " + entry + ", " + d +
                                             "script_out/" + name + "\n-r *, " + d + "third/" +
                                             name + "\n");
      writes({d + "script.txt"}, d + "script_out/" + name, two);
      EXPECT_EQ(EntryData(fs_big, entry), three);
    }

    RunResult r = Run({"-compress", d + "src/" + name});
    EXPECT_TRUE(Clean(r)) << r.Output();
    const Bytes compressed = ReadBytes(Path(d + "src/" + name));
    ASSERT_GE(compressed.size(), 2u);
    EXPECT_EQ(compressed[0], 0x10);
    EXPECT_EQ(compressed[1], 0xFB);

    // The picture's name says which image it replaces: "<anything>__away.png".
    const std::string png = name + "__away.png";
    if (png.size() <= 255) {
      CopyExample("kit_away.fsh", d + "tex/" + name);
      CopyExample("kit_away_red.png", d + "png/" + png);
      const Bytes before = ReadBytes(Path(d + "tex/" + name));
      r = Run({"--import-png", d + "tex/" + name, d + "png/" + png});
      EXPECT_TRUE(Clean(r)) << r.Output();
      EXPECT_NE(ReadBytes(Path(d + "tex/" + name)), before);
    }
  }
}

}  // namespace
}  // namespace vestrak::testing
