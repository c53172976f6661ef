// Runs killed at spread moments: after each kill, the next run that changes the file
// system (-fix) leaves every archive with all its old entries or all its new ones,
// fifa.fat agreeing with them, and nothing of the killed run behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "cli_fixture.h"

namespace vestrak::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Contents = std::map<std::string, Bytes>;

constexpr int kKills = 20;

Bytes Filler(size_t size, uint32_t seed) {
  Bytes data(size);
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1664525u + 1013904223u;
    data[i] = static_cast<uint8_t>(seed >> 24);
  }
  return data;
}

class CrashTest : public CliTest {
 protected:
  // Starts the program in dir_ with its output discarded.
  pid_t Start(const std::vector<std::string>& args) {
    const char* bin = std::getenv("VESTRAK_BIN");
    std::string program = bin && *bin ? bin : VESTRAK_BINARY;
    std::vector<char*> argv = {program.data()};
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(99);
      if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(99);
      execv(program.c_str(), argv.data());
      _exit(98);
    }
    return pid;
  }

  // Runs args to the end, or kills the run after delay; returns how long it ran.
  Clock::duration RunOrKill(const std::vector<std::string>& args, Clock::duration delay) {
    const auto start = Clock::now();
    pid_t pid = Start(args);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (Clock::now() - start >= delay) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return Clock::now() - start;
  }

  std::map<std::string, Contents> ArchivesOf(const std::string& dir) const {
    std::map<std::string, Contents> archives;
    for (const auto& entry : fs::directory_iterator(Path(dir))) {
      const std::string name = entry.path().filename().string();
      if (entry.path().extension() != ".big") continue;
      Contents& contents = archives[name];
      for (BigFile& file : ParseBig(ReadBytes(entry.path().string())))
        contents[file.name] = std::move(file.data);
    }
    return archives;
  }

  // Kills the run of args at kKills moments spread over its length, each on a
  // fresh copy of "template", and checks what the next run leaves.
  void KillAtSpreadMoments(const std::vector<std::string>& args) {
    fs::copy(Path("template"), Path("fs"), fs::copy_options::recursive);
    const auto length = RunOrKill(args, std::chrono::hours(1));
    const auto new_archives = ArchivesOf("fs");
    const auto old_archives = ArchivesOf("template");
    ASSERT_NE(new_archives, old_archives) << "the run changes nothing";
    fs::remove_all(Path("fs"));

    for (int kill = 0; kill < kKills; ++kill) {
      SCOPED_TRACE("kill " + std::to_string(kill));
      fs::copy(Path("template"), Path("fs"), fs::copy_options::recursive);
      RunOrKill(args, length * (2 * kill + 1) / (2 * kKills));

      // Readers leave what a stopped run left; the next run that changes the
      // file system puts it right first.
      RunResult next = Run({"-fix", "fs"});
      ASSERT_EQ(next.code, 0) << next.Output();
      const auto archives = ArchivesOf("fs");
      for (const auto& [name, contents] : archives) {
        EXPECT_TRUE(contents == old_archives.at(name) || contents == new_archives.at(name))
            << name << " holds neither all old nor all new entries";
      }
      ExpectFatMatchesArchives("fs");
      for (const auto& entry : fs::directory_iterator(Path("fs"))) {
        const std::string ext = entry.path().extension().string();
        // fifa.fat.lock stays after every run that changed the file system.
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(ext == ".big" || ext == ".bh" || name == "fifa.fat" || name == "fifa.fat.lock")
            << name << " left behind";
      }
      EXPECT_EQ(Leftovers(), std::vector<std::string>{});
      fs::remove_all(Path("fs"));
    }
  }
};

// A file system of about 150 MB in three archives; the script replaces in place
// in the first, replaces by a rewrite and deletes in the second, adds and
// deletes in the third (the addition compressed through a temporary copy).
TEST_F(CrashTest, KilledScriptLeavesEveryArchiveAllOldOrAllNew) {
  if (UnderRunner()) GTEST_SKIP() << "kills the program's own process";
  constexpr size_t kFileSize = 2500 * 1024;
  for (int archive = 1; archive <= 3; ++archive) {
    for (int file = 0; file < 20; ++file) {
      WriteBytes(Path("src" + std::to_string(archive) + "/f" + std::to_string(archive) + "_" +
                      std::to_string(file) + ".dat"),
                 Filler(kFileSize, archive * 100 + file));
    }
  }
  ASSERT_EQ(Run({"-createfs", "template", "src1/*"}).code, 0);
  ASSERT_EQ(Run({"-a:2", "template", "src2/*"}).code, 0);
  ASSERT_EQ(Run({"-a:3", "template", "src3/*"}).code, 0);

  WriteBytes(Path("mod/f1_3.dat"), Filler(kFileSize, 7));         // same size: in place
  WriteBytes(Path("mod/f2_4.dat"), Filler(kFileSize + 4096, 8));  // larger: rewrite
  WriteBytes(Path("mod/new3.dat"), Filler(kFileSize, 9));
  WriteBytes(Path("mod.txt"), ToBytes("mountfs fs\r\n"
                                      "-r f1_3.dat, mod\\f1_3.dat\r\n"
                                      "-r f2_4.dat, mod\\f2_4.dat\r\n"
                                      "-del f2_11.dat\r\n"
                                      "-a|3 new3.dat|c, mod\\new3.dat\r\n"
                                      "-del f3_0.dat\r\n"));
  KillAtSpreadMoments({"mod.txt"});
}

TEST_F(CrashTest, KilledLargeInPlaceReplacementLeavesTheEntryAllOldOrAllNew) {
  if (UnderRunner()) GTEST_SKIP() << "kills the program's own process";
  WriteBytes(Path("src/large.dat"), Filler(120 << 20, 1));
  WriteBytes(Path("src/small.dat"), ToBytes("small"));
  ASSERT_EQ(Run({"-createfs", "template", "src/*"}).code, 0);
  WriteBytes(Path("mod/large.dat"), Filler(120 << 20, 2));
  KillAtSpreadMoments({"-r", "fs", "mod/large.dat"});
}

}  // namespace
}  // namespace vestrak::testing
