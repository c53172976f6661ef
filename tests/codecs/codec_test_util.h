// Helpers for the codec tests: hand-built compressed streams with their expected
// output, a parser that lists the commands of a stream, corpus and disk access,
// and a fresh temporary directory per test.
#ifndef VESTRAK_TESTS_CODECS_CODEC_TEST_UTIL_H_
#define VESTRAK_TESTS_CODECS_CODEC_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/corpus_dir.h"

namespace vestrak::testing {

using Bytes = std::vector<uint8_t>;

inline Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Builds a compressed stream command by command, in any form the decoder accepts
// (also forms the compressor would not choose), and the output it must decode to.
class StreamBuilder {
 public:
  StreamBuilder& Literals(const Bytes& bytes);  // one literal run; size 4..112, multiple of 4
  StreamBuilder& ShortCopy(const Bytes& lit, size_t dist, size_t len);
  StreamBuilder& MediumCopy(const Bytes& lit, size_t dist, size_t len);
  StreamBuilder& LongCopy(const Bytes& lit, size_t dist, size_t len);
  StreamBuilder& End(const Bytes& lit = {});
  // The header with the declared size (the expected output's size by default).
  Bytes Build() const { return Build(expected_.size()); }
  Bytes Build(size_t declared) const;
  const Bytes& expected() const { return expected_; }

 private:
  void Copy(const Bytes& lit, size_t dist, size_t len);

  Bytes commands_;
  Bytes expected_;
};

// One command of a stream as the decoder reads it.
struct Command {
  enum Form { kShort, kMedium, kLong, kLiteralRun, kEnd } form;
  size_t output_position;  // where its literals start in the output
  size_t lit, dist, len;
};

// Lists the commands of a well-formed stream (stops after the end command).
std::vector<Command> ParseCommands(const Bytes& stream);

// The command whose copy starts at output position, or nullptr.
const Command* CopyAt(const std::vector<Command>& commands, size_t position);

inline std::string CorpusPath(const std::string& name) { return CorpusFile(name); }

inline Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot open " << path;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFileBytes(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// A new directory under the system's temporary folder, removed with its content.
class ScopedTempDir {
 public:
  ScopedTempDir() {
    static std::atomic<int> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    path_ = std::filesystem::temp_directory_path() /
            ("vestrak_codec_" + std::to_string(stamp) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
  }
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  ~ScopedTempDir() {
    std::error_code ignored;  // a leftover temporary folder is not worth a failure
    for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace vestrak::testing

#endif  // VESTRAK_TESTS_CODECS_CODEC_TEST_UTIL_H_
