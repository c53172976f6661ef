// The run driver seen from outside: the usage text, the log file and the ends of a run.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/cli_fixture.h"

namespace vestrak::testing {
namespace {

// Adds only a log reader to CliTest. Each test runs the program with Run and then checks its exit
// code, its two output streams and the numbered log files it leaves in the working directory.
class DriverTest : public CliTest {
 protected:
  // Reads the whole file in binary mode, so the log's "\r\n" line ends reach the comparisons
  // unchanged. A file that cannot be opened inserts nothing, which yields an empty string.
  std::string ReadLog(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

// Three lines end with a blank: both "-del" lines and the "$dir_fm06$" one.
constexpr const char* kUsage = R"(Please specify a script file

Usage
 vestrak.exe <script file>                      execute script

FS operations
 vestrak.exe -a[:N] <FS dir> <filename> [-c]    add file into zdata_N.big
 vestrak.exe -r <FS dir> <filename> [-c]        replace file in FS
 vestrak.exe -ar[:N] <FS dir> <filename> [-c]   add or replace in zdata_N.big
 vestrak.exe -e <FS dir> <intname> <extname>    export intname as extname
 vestrak.exe -del <FS dir> <intname>            delete intname from FS 
 vestrak.exe -fix <FS dir>                      rebuild fifa.fat and zdata_xx.bh
 vestrak.exe -createfs <FS dir> <filename>      create new FS from filename
 vestrak.exe -depackfs <FS dir> <path>          extract all files from FS
 vestrak.exe -l <FS dir> [listfile]             get file list [into listfile]

BIGs operations
 vestrak.exe -a <bigfile> <filename> [-c]       add file into zdata_N.big
 vestrak.exe -r <bigfile> <filename> [-c]       replace file in FS
 vestrak.exe -ar <bigfile> <filename> [-c]      add or replace files
 vestrak.exe -e <bigfile> <intname> <extname>   export intname as extname
 vestrak.exe -del <bigfile> <intname>           delete intname from FS 
 vestrak.exe -createbig <bigfile> [filename]    create new bigfile
 vestrak.exe -depackbig <bigfile> <path>        extract all the files from FS
 vestrak.exe -makeover <bigfile>                rebuild big file
 vestrak.exe -l <bigfile> [listfile]            get file list [into listfile]

Misc stuff
 vestrak.exe -compress <filename>               compress file
 vestrak.exe -decompress <filename>             decompress file

Notes
 <FS dir> is the directory where fifa.fat and zdata_xx.big files are located.
 File names' can contain placeholders (*, ?)
 Use "-c" to compress files.
 Use predefined variables:
 $dir_fifa06$ - FIFA 06 installation directory
 $dir_fm06$ (FIFA Manager 06), $dir_fifa2005$, $dir_tcm2005$, $dir_uefa2005$ 
 $mydocumentsfolder$ (User's My Documents folder)

)";

// With no argument the program prints a banner, then the parser heading, then the usage text. Only
// what follows the heading is compared, byte for byte, including the trailing blank lines and the
// end blanks noted above kUsage.
TEST_F(DriverTest, NoArgumentPrintsTheUsageTextByteForByteAndExitsOne) {
  RunResult r = Run({});
  EXPECT_EQ(r.code, 1);
  std::string expected = kUsage;
  // Under the runner, standard output uses "\r\n" line ends, so each "\n" of the expected text is
  // widened first: "Usage\n" becomes "Usage\r\n".
  if (UnderRunner()) {
    std::string crlf;
    for (char c : expected) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    expected = crlf;
  }
  const std::string end_of_banner =
      UnderRunner() ? "Initalizing parser\r\n" : "Initalizing parser\n";
  // Finding the heading skips the banner, whose text this test does not fix.
  size_t start = r.out.find(end_of_banner);
  ASSERT_NE(start, std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(start + end_of_banner.size()), expected);
  // The log holds the banner and the parser's heading only: no usage, no statistics.
  std::string log = ReadLog("vestrak0.log");
  // The log uses "\r\n" on either platform and must end with a blank line followed by the heading.
  // The ASSERT stops the test before substr if the log is shorter than that tail.
  const std::string tail = "\r\n\r\nInitalizing parser\r\n";
  ASSERT_GE(log.size(), tail.size());
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
  // "Statisics" is spelt as the program writes it. Its absence shows that no statistics block is
  // written when no script runs.
  EXPECT_EQ(log.find("Statisics"), std::string::npos);
}

// The shell creates vestrak0.log for appending and takes a non-blocking exclusive flock on it
// before the program starts. Exit code 98 would mean the lock was not obtained.
TEST_F(DriverTest, ARunWhileAnotherHoldsTheLogWritesTheNextNumber) {
  if (UnderRunner()) GTEST_SKIP() << "a POSIX lock means nothing to a Windows build";
  // The shell holds an exclusive lock on vestrak0.log while the program runs.
  RunResult r = Run({"missing.txt"}, "exec 9>>vestrak0.log; flock -n 9 || exit 98");
  ASSERT_EQ(r.code, 0) << r.Output();
  // The file exists because the shell created it, but the locked program must write nothing to it
  // and log to vestrak1.log instead.
  EXPECT_EQ(ReadLog("vestrak0.log"), "");
  std::string log = ReadLog("vestrak1.log");
  // A missing script counts as one warning rather than a fatal error, so the run still exits 0 and
  // its statistics report it.
  EXPECT_NE(log.find("     WARNING File not found: "), std::string::npos) << log;
  EXPECT_NE(log.find("\r\nStatisics \r\nWARNINGS: 1\r\nFATAL ERRORS: 0\r\n"), std::string::npos)
      << log;
}

TEST_F(DriverTest, AnUnhandledErrorEndsWithItsMessageOnStandardErrorAndExitCodeOne) {
  // A fifa.fat with a wrong magic: the engine's load raises, nothing catches it.
  std::filesystem::create_directories(Path("fs"));
  { std::ofstream(Path("fs/fifa.fat"), std::ios::binary) << "XFAT and more bytes than twelve"; }
  // The message must reach standard error, and the run must end with exit code 1.
  RunResult r = Run({"-fix", "fs"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("fifa.fat is not a valid FAT file"), std::string::npos) << r.err;
  EXPECT_FALSE(r.Completed());
}

// Each help word must print usage text that mentions --dry-run, with no parser heading. --version
// must print exactly one line. Neither may create vestrak0.log.
TEST_F(DriverTest, HelpAndVersionAnswerOnStandardOutputWithExitCodeZeroAndNoLog) {
  for (const char* word : {"--help", "-h", "/?"}) {
    RunResult r = Run({word});
    EXPECT_EQ(r.code, 0) << word;
    EXPECT_TRUE(r.Has("Usage")) << word << r.Output();
    EXPECT_TRUE(r.HasLike(" vestrak --dry-run", "change nothing")) << word;
    EXPECT_FALSE(r.Has("Initalizing parser")) << word;
  }
  RunResult version = Run({"--version"});
  EXPECT_EQ(version.code, 0);
  ASSERT_EQ(version.lines.size(), 1u) << version.Output();
  EXPECT_TRUE(version.HasLike("Vestrak ", ")")) << version.Output();
  EXPECT_FALSE(std::filesystem::exists(Path("vestrak0.log")));
}

// Each file holds a single trace line. Completion with no "Usage" shows that the file ran as a
// script instead of the word acting as an option. Removing the file keeps it from affecting the
// next word.
TEST_F(DriverTest, AnOptionWordThatNamesAFileRunsThatFileAsAScript) {
  for (const char* word : {"--help", "--quiet", "--gallery"}) {
    { std::ofstream(Path(word)) << "trace ran " << word << "\n"; }
    RunResult r = Run({word});
    EXPECT_EQ(r.code, 0) << word;
    EXPECT_TRUE(r.Completed()) << word << r.Output();
    EXPECT_FALSE(r.Has("Usage")) << word;
    std::filesystem::remove(Path(word));
  }
}

// --backup with nothing after it is rejected with exit code 1 and a message on standard error.
TEST_F(DriverTest, BackupWithoutItsFolderIsAUsageError) {
  RunResult r = Run({"--backup"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("--backup needs a folder"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vestrak::testing
