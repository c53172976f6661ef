// Jobs over many files run on several threads: for 1, 2 and 8 threads the same
// command leaves the same bytes in every file of its folder and prints the same
// lines, also when it stops on an error halfway.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "bench/refpack_test_data.h"
#include "cli_fixture.h"

namespace vestrak::testing {
namespace {

class ThreadCountTest : public CliTest {
 protected:
  struct Outcome {
    std::vector<RunResult> runs;         // one per command
    std::map<std::string, Bytes> files;  // every file of the folder, log files aside
  };

  // For each thread count: the folder emptied and set up by make, then the
  // commands run there in turn; what they said and the folder afterwards.
  std::map<unsigned, Outcome> RunWithThreads(
      const std::function<void()>& make, const std::vector<std::vector<std::string>>& commands) {
    std::map<unsigned, Outcome> outcomes;
    for (unsigned threads : {1u, 2u, 8u}) {
      std::filesystem::remove_all(dir_);
      std::filesystem::create_directories(dir_);
      make();
      Outcome& outcome = outcomes[threads];
      for (const auto& command : commands) {
        outcome.runs.push_back(Run(command, "export VESTRAK_THREADS=" + std::to_string(threads)));
      }
      for (const auto& e : std::filesystem::recursive_directory_iterator(dir_)) {
        const std::string name = e.path().string().substr(dir_.size());
        if (e.is_regular_file() && e.path().extension() != ".log") {
          outcome.files[name] = ReadBytes(e.path().string());
        }
      }
    }
    return outcomes;
  }

  // The console lines, the run's time and date in the statistics aside.
  static std::vector<std::string> Said(const RunResult& r) {
    std::vector<std::string> lines;
    for (const std::string& line : r.lines) {
      if (line.rfind("EXECUTION TIME", 0) != 0 && line.rfind("[", 0) != 0) lines.push_back(line);
    }
    return lines;
  }

  // Standard error with the random part of temporary copies' names ("~...tmp") masked.
  static std::string Errors(const RunResult& r) {
    std::string text = r.err;
    for (size_t at = text.find('~'); at != std::string::npos; at = text.find('~', at + 1)) {
      const size_t end = text.find(".tmp", at);
      if (end != std::string::npos) text.replace(at, end + 4 - at, "~copy");
    }
    return text;
  }

  static void ExpectSameForEveryThreadCount(const std::map<unsigned, Outcome>& outcomes) {
    const Outcome& one = outcomes.at(1);
    for (const auto& [threads, outcome] : outcomes) {
      for (size_t i = 0; i < one.runs.size(); ++i) {
        EXPECT_EQ(outcome.runs[i].code, one.runs[i].code) << threads << " threads, run " << i;
        EXPECT_EQ(Said(outcome.runs[i]), Said(one.runs[i])) << threads << " threads, run " << i;
        EXPECT_EQ(Errors(outcome.runs[i]), Errors(one.runs[i])) << threads << " threads, run " << i;
      }
      EXPECT_EQ(outcome.files.size(), one.files.size()) << threads << " threads";
      for (const auto& [name, bytes] : one.files) {
        auto found = outcome.files.find(name);
        ASSERT_NE(found, outcome.files.end()) << name << " missing with " << threads << " threads";
        EXPECT_TRUE(found->second == bytes) << name << " differs with " << threads << " threads";
      }
    }
  }

  // kits/: 40 files of a few KB of game-like data, each different.
  void MakeKits() {
    for (int i = 0; i < 40; ++i) {
      WriteBytes(Path("kits/kit" + std::to_string(100 + i) + ".dat"),
                 testdata::GameData(2000 + 150 * i, i));
    }
  }

  // fs/: a file system made by -createfs, whose second archive is stored compressed.
  void MakeFs() {
    WriteBytes(Path("first/a.dat"), testdata::GameData(3000, 99));
    ASSERT_EQ(Run({"-createfs", "fs", "first/*"}).code, 0);
    WriteBytes(Path("second/b.dat"), testdata::GameData(5000, 98));
    ASSERT_EQ(Run({"-a:2", "fs", "second/*"}).code, 0);
    ASSERT_EQ(Run({"-compress", "fs/zdata_02.big"}).code, 0);
    std::filesystem::remove_all(Path("first"));
    std::filesystem::remove_all(Path("second"));
  }
};

TEST_F(ThreadCountTest, AddingCompressedFilesLeavesTheSameFileSystem) {
  // A script adds the kits compressed to a separate BIG and replaces a file of
  // the archive stored compressed (compressed again when the run ends); then
  // the kits go into the file system with -c.
  auto outcomes = RunWithThreads(
      [this] {
        MakeKits();
        MakeFs();
        ASSERT_EQ(Run({"-createbig", "extra.big"}).code, 0);
        WriteBytes(Path("b.dat"), testdata::GameData(4000, 97));
        WriteBytes(Path("mod.txt"), ToBytes("mountfs fs\n"
                                            "mountbig extra.big, x\n"
                                            "-a *|c, kits\\*, x\n"
                                            "-r b.dat|c, b.dat\n"));
      },
      {{"mod.txt"}, {"-a", "fs", "kits/*", "-c"}});
  ExpectSameForEveryThreadCount(outcomes);
  const Outcome& one = outcomes.at(1);
  for (const RunResult& run : one.runs) EXPECT_EQ(run.code, 0) << run.Output();
  EXPECT_EQ(one.files.at("fs/zdata_02.big")[0], 0x10) << "stored compressed again";
  ASSERT_EQ(Run({"-decompress", "fs/zdata_02.big"}).code, 0);
  ExpectFatMatchesArchives("fs");
  EXPECT_EQ(ParseBig(one.files.at("extra.big")).size(), 40u);
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(ThreadCountTest, CompressingAndDecompressingByMaskGiveTheSameFiles) {
  for (const char* operation : {"-compress", "-decompress"}) {
    auto outcomes = RunWithThreads(
        [this, operation] {
          MakeKits();
          if (std::string(operation) == "-decompress") {
            ASSERT_EQ(Run({"-compress", "kits/*"}).code, 0);
          }
        },
        {{operation, "kits/*.dat"}});
    ExpectSameForEveryThreadCount(outcomes);
    const Outcome& one = outcomes.at(1);
    EXPECT_EQ(one.runs[0].code, 0) << one.runs[0].Output();
    const bool compressed = std::string(operation) == "-compress";
    for (const auto& [name, bytes] : one.files) {
      EXPECT_EQ(bytes[0] == 0x10 && bytes[1] == 0xFB, compressed) << operation << " " << name;
    }
    if (!compressed) {
      EXPECT_EQ(one.files.at("kits/kit107.dat"), testdata::GameData(2000 + 150 * 7, 7));
    }
  }
}

TEST_F(ThreadCountTest, AnErrorHalfwayStopsAtTheSameFileWithTheSameFilesLeft) {
  struct Case {
    const char* what;
    std::function<void()> make;
    std::vector<std::string> command;
    const char* message;  // what the error says, in part
  } cases[] = {
      {"damaged file among those to decompress",
       [this] {
         MakeKits();
         ASSERT_EQ(Run({"-compress", "kits/*"}).code, 0);
         Bytes damaged = ReadBytes(Path("kits/kit120.dat"));
         damaged.resize(damaged.size() / 2);
         WriteBytes(Path("kits/kit120.dat"), damaged);
       },
       {"-decompress", "kits/*"},
       "compressed data is damaged"},
      {"file too large to compress among those added",
       [this] {
         MakeKits();
         MakeFs();
         WriteBytes(Path("kits/kit120.dat"), Bytes{1});
         std::filesystem::resize_file(Path("kits/kit120.dat"), 16 << 20);
       },
       {"-a", "fs", "kits/*", "-c"},
       "Error compressing "},
  };
  for (const Case& c : cases) {
    auto outcomes = RunWithThreads(c.make, {c.command});
    ExpectSameForEveryThreadCount(outcomes);
    const RunResult& one = outcomes.at(1).runs[0];
    EXPECT_NE(one.code, 0) << c.what << "\n" << one.Output();
    EXPECT_NE(one.err.find(c.message), std::string::npos) << c.what << "\n" << one.Output();
    EXPECT_TRUE(Leftovers().empty()) << c.what;
  }
}

}  // namespace
}  // namespace vestrak::testing
