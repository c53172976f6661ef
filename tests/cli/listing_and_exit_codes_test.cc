// --list in its three forms, --quiet, --strict and the exit codes, on a small
// file system and on a lone BIG archive.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/cli_fixture.h"

namespace vestrak::testing {
namespace {

class ListingAndExitCodesTest : public CliTest {
 protected:
  // "fs" from -createfs of a.dat and b.dat, then fifa.fat's record of b.dat
  // given a wrong size, so that -ld and --list find it.
  void CreateFsWithOneWrongRecord() {
    WriteBytes(Path("src/a.dat"), ToBytes("first a"));
    WriteBytes(Path("src/b.dat"), Bytes(3000, 'b'));
    ASSERT_EQ(Run({"-createfs", "fs", "src/*"}).code, 0);
    FatImage fat = ParseFat(ReadBytes(Path("fs/fifa.fat")));
    for (FatRecord& record : fat.records) {
      if (record.hash == TestNameHash("b.dat")) record.size = 2999;
    }
    WriteBytes(Path("fs/fifa.fat"), MakeFat(fat));
  }
  std::string ReadLog() const {
    std::ifstream in(Path("vestrak0.log"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST_F(ListingAndExitCodesTest, PlainListingShowsEveryEntryAndWhatFifaFatSaysOfIt) {
  CreateFsWithOneWrongRecord();
  RunResult r = Run({"--list", "fs"});
  EXPECT_EQ(r.code, 0) << r.Output();
  EXPECT_TRUE(r.Has("NN  Offset       Stored     Size  Form  fifa.fat  Name")) << r.Output();
  EXPECT_TRUE(r.Has("01  0x00000100      7 B      7 B  raw   ok        a.dat")) << r.Output();
  EXPECT_TRUE(r.Has("01  0x00000200  2.9 KiB  2.9 KiB  raw   differs   b.dat")) << r.Output();
  EXPECT_TRUE(
      r.Has("2 entries in 1 archive: 2.9 KiB stored, 2.9 KiB decompressed, "
            "1 not as fifa.fat records them"))
      << r.Output();
  EXPECT_TRUE(r.Completed());
  // -ld lists the same entry.
  RunResult ld = Run({"-ld", "fs"});
  EXPECT_TRUE(ld.Has("01    b.dat") && !ld.Has("01    a.dat")) << ld.Output();

  r = Run({"--list", "fs/zdata_01.big"});
  EXPECT_TRUE(r.Has("0x00000100      7 B      7 B  raw   a.dat")) << r.Output();
  EXPECT_TRUE(r.Has("2 entries in 1 archive: 2.9 KiB stored, 2.9 KiB decompressed")) << r.Output();
}

TEST_F(ListingAndExitCodesTest, JsonAndCsvOwnStandardOutputWhileTheLogRecordsTheRun) {
  CreateFsWithOneWrongRecord();
  RunResult json = Run({"--list", "fs", "--json"});
  EXPECT_EQ(json.code, 0) << json.Output();
  // Neither banner nor statistics on standard error either (a runner may add lines there).
  EXPECT_EQ(json.err.find("Vestrak"), std::string::npos) << json.err;
  EXPECT_EQ(json.err.find("Statisics"), std::string::npos) << json.err;
  ASSERT_EQ(json.lines.size(), 4u) << json.Output();
  EXPECT_EQ(json.lines[0], "[");
  EXPECT_NE(json.lines[1].find("\"name\": \"a.dat\""), std::string::npos) << json.lines[1];
  EXPECT_NE(json.lines[2].find("\"name\": \"b.dat\""), std::string::npos) << json.lines[2];
  EXPECT_NE(json.lines[2].find("\"fat_size\": 2999, \"fat_compressed\": false, "
                               "\"fat_agrees\": false}"),
            std::string::npos)
      << json.lines[2];
  EXPECT_EQ(json.lines[3], "]");
  const std::string log = ReadLog();
  EXPECT_NE(log.find("Vestrak "), std::string::npos) << log;
  EXPECT_NE(log.find("     (2 entries written to standard output as JSON)\r\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("Statisics "), std::string::npos) << log;

  RunResult csv = Run({"--list", "fs", "--csv"});
  EXPECT_EQ(csv.code, 0) << csv.Output();
  EXPECT_EQ(csv.out.substr(0, csv.out.find("\r\n")),
            "archive,archive_name,name,name_hex,offset,stored_size,size,compressed,fat_hash,"
            "fat_archive,fat_index,fat_size,fat_compressed,fat_agrees");
  ASSERT_EQ(csv.lines.size(), 3u) << csv.Output();
  EXPECT_EQ(csv.lines[1].substr(0, 37), "1,zdata_01.big,a.dat,,256,7,7,false,0");
}

TEST_F(ListingAndExitCodesTest, JsonOfAnArchiveStaysValidForNamesThatAreNotUtf8) {
  WriteBytes(Path("x.big"), MakeBig({{"\xE9t\xE9.dat", ToBytes("one")}, {"b.dat", ToBytes("b")}}));
  RunResult r = Run({"--list", "x.big", "--json"});
  EXPECT_EQ(r.code, 0) << r.Output();
  ASSERT_EQ(r.lines.size(), 4u) << r.Output();
  EXPECT_EQ(r.lines[1],
            "  {\"archive\": null, \"archive_name\": \"x.big\", \"name\": "
            "\"\xEF\xBF\xBDt\xEF\xBF\xBD.dat\", \"name_hex\": \"e974e92e646174\", \"offset\": 256, "
            "\"stored_size\": 3, \"size\": 3, \"compressed\": false, \"fat_hash\": null, "
            "\"fat_archive\": null, \"fat_index\": null, \"fat_size\": null, "
            "\"fat_compressed\": null, \"fat_agrees\": null},");
  // CSV keeps the bytes.
  r = Run({"--list", "x.big", "--csv"});
  EXPECT_TRUE(r.Has(",x.big,\xE9t\xE9.dat,e974e92e646174,256,3,3,false,,,,,,")) << r.Output();
}

TEST_F(ListingAndExitCodesTest, ListingFailuresEndWithExitCodeTwo) {
  WriteBytes(Path("x.big"), MakeBig({{"a.dat", ToBytes("a")}}));
  RunResult r = Run({"--list", "nowhere", "--json"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "");  // the fatal line goes to standard error
  EXPECT_NE(r.err.find("     FATAL Nothing found at "), std::string::npos) << r.err;

  r = Run({"--list", "x.big", "--xml"});
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(
      r.Has("     FATAL --list does not know the form --xml: give --json, --csv or nothing"))
      << r.Output();

  Bytes damaged = ReadBytes(Path("x.big"));
  damaged[0] = 'X';
  WriteBytes(Path("x.big"), damaged);
  r = Run({"--list", "x.big"});
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.HasLike("     FATAL ", "is not a regular .big file")) << r.Output();
}

// A file system whose one archive cannot be opened has nothing to read: every
// reader of it ends with a fatal error and exit code 2, and writes nothing.
TEST_F(ListingAndExitCodesTest, FileSystemWhoseOnlyArchiveCannotBeOpenedFailsEveryReader) {
  CreateFsWithOneWrongRecord();
  Bytes damaged = ReadBytes(Path("fs/zdata_01.big"));
  damaged[0] = 'X';
  WriteBytes(Path("fs/zdata_01.big"), damaged);
  const std::string fatal = "     FATAL No archive of " + PrintedPath("fs/") + " could be opened";
  const struct {
    std::vector<std::string> args;
    std::string output;  // what must not be written
  } kCases[] = {
      {{"-l", "fs", "list.txt"}, "list.txt"},
      {{"-ld", "fs", "list.txt"}, "list.txt"},
      {{"--list", "fs"}, ""},
      {{"--list", "fs", "--json"}, ""},
      {{"-depackfs", "fs", "out"}, "out"},
  };
  for (const auto& c : kCases) {
    RunResult r = Run(c.args);
    const std::string what = c.args[0] + " " + c.args.back();
    EXPECT_EQ(r.code, 2) << what << "\n" << r.Output();
    EXPECT_TRUE(r.HasLike(fatal, "") || r.err.find(fatal) != std::string::npos) << what << "\n"
                                                                                << r.Output();
    EXPECT_EQ(r.out.find("[]"), std::string::npos) << what;
    if (!c.output.empty()) {
      EXPECT_FALSE(std::filesystem::exists(Path(c.output))) << what;
    }
    EXPECT_EQ(ReadBytes(Path("fs/zdata_01.big")), damaged) << what;
  }
}

// A name may hold any byte; in the list file (CR LF text) each stays one line,
// its other bytes kept exactly.
TEST_F(ListingAndExitCodesTest, ListFileKeepsOneLinePerNameWhateverItHolds) {
  WriteBytes(Path("x.big"), MakeBig({{"a.dat\r\n01    forged.dat", ToBytes("a")},
                                     {"b\x1b[2J.dat", ToBytes("b")},
                                     {"c.dat", ToBytes("c")}}));
  RunResult r = Run({"-l", "x.big", "list.txt"});
  ASSERT_EQ(r.code, 0) << r.Output();
  EXPECT_EQ(ReadBytes(Path("list.txt")),
            ToBytes("a.dat\\x0D\\x0A01    forged.dat\r\nb\x1b[2J.dat\r\nc.dat\r\n"));
}

// The exit code follows what happened, not the prefix of the last line.
TEST_F(ListingAndExitCodesTest, ExitCodesFollowWhatHappened) {
  CreateFsWithOneWrongRecord();
  ASSERT_EQ(Run({"-fix", "fs"}).code, 0);
  WriteBytes(Path("x.big"), MakeBig({{"a.dat", ToBytes("a")}}));
  WriteBytes(Path("bad.big"), ToBytes("XIGF and not an archive"));
  // The mount reports a fatal error; the script goes on to its end.
  { std::ofstream(Path("bad_mount.txt")) << "mountbig bad.big, b1\n-del a.dat, b1\n"; }
  const struct {
    std::vector<std::string> args;
    int code;
    bool completed;
  } kCases[] = {
      {{"-ld", "fs"}, 0, false},  // "Nothing found": no difference, so success
      {{"-l", "fs"}, 0, true},
      {{"-l", "nowhere"}, 2, false},
      {{"-ld", "nowhere"}, 2, false},
      {{"-del", "nowhere", "a.dat"}, 2, false},
      {{"-makeover", "none.big"}, 2, true},  // a fatal error, then the statistics
      {{"bad_mount.txt"}, 2, true},
      {{"missing.txt"}, 0, true},  // a warning alone
      {{"--strict", "missing.txt"}, 3, true},
      {{"--strict", "-l", "x.big"}, 0, true},
      {{"--strict", "-l", "nowhere"}, 2, false},
  };
  for (const auto& c : kCases) {
    std::string command;
    for (const std::string& arg : c.args) command += arg + " ";
    RunResult r = Run(c.args);
    EXPECT_EQ(r.code, c.code) << command << "\n" << r.Output();
    EXPECT_EQ(r.Completed(), c.completed) << command;
  }
}

TEST_F(ListingAndExitCodesTest, QuietShowsWarningsFatalErrorsAndStatisticsAndLogsEverything) {
  WriteBytes(Path("x.big"), MakeBig({{"a.dat", ToBytes("a")}}));
  { std::ofstream(Path("run.txt")) << "trace tracing\nmountbig x.big, b1\n-del none.dat, b1\n"; }
  RunResult loud = Run({"run.txt"});
  const std::string loud_log = ReadLog();
  RunResult quiet = Run({"--quiet", "run.txt"});
  EXPECT_EQ(quiet.code, loud.code);
  ASSERT_FALSE(quiet.lines.empty());
  EXPECT_EQ(quiet.lines[0].substr(0, 13), "     WARNING ") << quiet.Output();
  EXPECT_FALSE(quiet.Has("tracing")) << quiet.Output();
  EXPECT_TRUE(quiet.Completed()) << quiet.Output();
  EXPECT_TRUE(loud.Has("tracing")) << loud.Output();
  // The log is the loud run's, line for line but for the times.
  const std::string quiet_log = ReadLog();
  EXPECT_EQ(quiet_log.substr(0, quiet_log.find("EXECUTION TIME")),
            loud_log.substr(0, loud_log.find("EXECUTION TIME")));

  // On a BIG archive: the rebuild's messages stay in the log.
  quiet = Run({"--quiet", "-makeover", "x.big"});
  EXPECT_EQ(quiet.code, 0);
  EXPECT_EQ(quiet.lines.size(), 10u) << quiet.Output();  // the statistics block alone
  EXPECT_EQ(quiet.lines[1], "Statisics ");
}

TEST_F(ListingAndExitCodesTest, RedirectedStandardErrorGetsNoProgress) {
  Bytes big_entry(3 << 20, 'p');
  WriteBytes(Path("x.big"), MakeBig({{"a.dat", big_entry}, {"b.dat", big_entry}}));
  RunResult r = Run({"-depackbig", "x.big", "out"});
  EXPECT_EQ(r.code, 0) << r.Output();
  EXPECT_EQ(r.err.find("MiB"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
  EXPECT_EQ(ReadLog().find("MiB"), std::string::npos);
}

}  // namespace
}  // namespace vestrak::testing
