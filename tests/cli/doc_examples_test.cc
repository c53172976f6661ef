// The examples of the documentation run as they are shown. Every docs/*.md page
// and README.md is read for two kinds of fenced blocks, run in order in one fresh
// folder per page that starts with a copy of examples/files and examples/mods:
//
//   ```text file=mod.txt        the block's lines are written into mod.txt
//   ```console                  a session: each "$ vestrak ..." line runs the
//                               program; the lines under it, up to the next "$",
//                               must appear in its output in that order
//
// In an expected line "..." stands for any text, and blanks at either end do not
// count; a line "(exit code N)" checks the exit code. Other blocks are not run.
// Each page has a Wine prefix of its own with empty registry hives.
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "cli/cli_fixture.h"

namespace vestrak::testing {
namespace {

namespace fs = std::filesystem;

struct DocStep {
  size_t line = 0;        // of the file block's fence or the "$" line
  std::string file_name;  // a file block: where its text goes
  std::string text;
  std::vector<std::string> args;  // a command: the arguments after "vestrak"
  std::vector<std::string> expected;
  std::optional<int> exit_code;
};

std::string Trimmed(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

// Shell-like words: blanks separate, '...' and "..." quote.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  char quote = 0;
  for (char c : text) {
    if (quote != 0) {
      if (c == quote) {
        quote = 0;
      } else {
        word += c;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
      in_word = true;
    } else if (c == ' ' || c == '\t') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

// The steps of a page; a session line that is no vestrak command is a failure,
// so no shown example goes untested.
std::vector<DocStep> ParseDoc(const std::string& page, const std::string& name) {
  std::vector<DocStep> steps;
  std::istringstream in(page);
  std::string line;
  size_t number = 0;
  enum class Block { kNone, kOther, kFile, kConsole } block = Block::kNone;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string trimmed = Trimmed(line);
    if (trimmed.starts_with("```")) {
      if (block != Block::kNone) {
        block = Block::kNone;
        continue;
      }
      const std::vector<std::string> info = Words(trimmed.substr(3));
      block = Block::kOther;
      if (!info.empty() && info[0] == "console") block = Block::kConsole;
      if (info.size() > 1 && info[1].starts_with("file=")) {
        block = Block::kFile;
        steps.push_back({number, info[1].substr(5), "", {}, {}, {}});
      }
      continue;
    }
    if (block == Block::kFile) {
      steps.back().text += line + "\n";
    } else if (block == Block::kConsole && trimmed.starts_with("$ ")) {
      std::vector<std::string> words = Words(trimmed.substr(2));
      EXPECT_TRUE(!words.empty() && words[0] == "vestrak")
          << name << ":" << number << ": a session line that is no vestrak command: " << line;
      if (words.empty()) continue;
      words.erase(words.begin());
      steps.push_back({number, "", "", words, {}, {}});
    } else if (block == Block::kConsole && !trimmed.empty() && !steps.empty() &&
               steps.back().file_name.empty()) {
      if (trimmed.starts_with("(exit code ")) {
        steps.back().exit_code = std::stoi(trimmed.substr(11));
      } else {
        steps.back().expected.push_back(trimmed);
      }
    }
  }
  return steps;
}

// pattern with "..." standing for any text.
bool Matches(const std::string& text, const std::string& pattern) {
  size_t at = 0, from = 0;
  bool first = true;
  for (;;) {
    const size_t gap = pattern.find("...", from);
    const std::string piece = pattern.substr(from, gap == std::string::npos ? gap : gap - from);
    if (first && gap == std::string::npos) return text == piece;
    if (first) {
      if (!text.starts_with(piece)) return false;
      at = piece.size();
    } else if (gap == std::string::npos) {
      return text.size() >= at + piece.size() && text.ends_with(piece);
    } else {
      const size_t found = text.find(piece, at);
      if (found == std::string::npos) return false;
      at = found + piece.size();
    }
    first = false;
    from = gap + 3;
  }
}

std::vector<fs::path> DocPages() {
  const fs::path root = VESTRAK_SOURCE_DIR;
  std::vector<fs::path> pages{root / "README.md"};
  for (const auto& entry : fs::directory_iterator(root / "docs")) {
    if (entry.path().extension() == ".md") pages.push_back(entry.path());
  }
  std::sort(pages.begin() + 1, pages.end());
  return pages;
}

class DocExamplesTest : public CliTest {
 protected:
  void RunPage(const fs::path& page) {
    const std::string name = page.lexically_relative(VESTRAK_SOURCE_DIR).generic_string();
    dir_ = base_ + page.stem().string() + "/";
    fs::create_directories(dir_);
    for (const char* folder : {"files", "mods"}) {
      fs::copy(fs::path(VESTRAK_SOURCE_DIR) / "examples" / folder, fs::path(dir_) / folder,
               fs::copy_options::recursive);
    }
    // A Wine prefix of the page's own with empty hives: the registry examples
    // write there, and no game installed on this machine shows in the output.
    const std::string prefix = base_ + page.stem().string() + "-prefix";
    fs::create_directories(prefix);
    for (const char* hive : {"/system.reg", "/user.reg"}) {
      std::ofstream(prefix + hive, std::ios::binary) << "WINE REGISTRY Version 2\n";
    }
    const std::string setup = "export WINEPREFIX='" + prefix + "'";
    std::ifstream in(page, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    for (const DocStep& step : ParseDoc(text.str(), name)) {
      if (!step.file_name.empty()) {
        const fs::path file = fs::path(dir_) / step.file_name;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << step.text;
        continue;
      }
      const RunResult r = Run(step.args, setup);
      std::vector<std::string> output = r.lines;
      std::istringstream err(r.err);
      for (std::string line; std::getline(err, line);) output.push_back(line);
      size_t at = 0;
      for (const std::string& expected : step.expected) {
        while (at < output.size() && !Matches(Trimmed(output[at]), expected)) ++at;
        if (at == output.size()) {
          ADD_FAILURE() << name << ":" << step.line
                        << ": the output lacks, in this order: " << expected << "\n"
                        << r.Output();
          break;
        }
        ++at;
      }
      if (step.exit_code) {
        EXPECT_EQ(r.code, *step.exit_code) << name << ":" << step.line << "\n" << r.Output();
      }
    }
  }
};

TEST_F(DocExamplesTest, EveryExampleRunsAsShown) {
  // The pages show a Linux console: paths with "/".
  if (UnderRunner()) GTEST_SKIP() << "the documentation's examples show the Linux console";
  for (const fs::path& page : DocPages()) RunPage(page);
}

TEST(DocExamplesFormatTest, SessionsAndFilesAreReadAsTheConventionSays) {
  const std::vector<DocStep> steps = ParseDoc(
      "```text file=dir/a.txt\n"
      "trace one\n"
      "```\n"
      "```\n"
      "$ not run\n"
      "```\n"
      "```console\n"
      "$ vestrak 'dir/a.txt' \"two words\"\n"
      "  one\n"
      "\n"
      "(exit code 2)\n"
      "```\n",
      "page");
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].file_name, "dir/a.txt");
  EXPECT_EQ(steps[0].text, "trace one\n");
  EXPECT_EQ(steps[1].line, 8u);
  EXPECT_EQ(steps[1].args, (std::vector<std::string>{"dir/a.txt", "two words"}));
  EXPECT_EQ(steps[1].expected, std::vector<std::string>{"one"});
  EXPECT_EQ(steps[1].exit_code, 2);

  EXPECT_TRUE(Matches("Loading /tmp/x/mod.txt", "Loading .../mod.txt"));
  EXPECT_TRUE(Matches("abc", "abc"));
  EXPECT_TRUE(Matches("a-b-c", "a...b...c"));
  EXPECT_FALSE(Matches("abcd", "abc"));
  EXPECT_FALSE(Matches("ab", "a...b...c"));
  EXPECT_FALSE(Matches("abc", "...b"));
}

}  // namespace
}  // namespace vestrak::testing
