// Helpers for the codec tests: hand-built compressed streams with their expected
// output, a parser that lists the commands of a stream, and the corpus's paths.
// Fresh directories and file access come from tests/support.
#ifndef VESTRAK_TESTS_CODECS_CODEC_TEST_UTIL_H_
#define VESTRAK_TESTS_CODECS_CODEC_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/corpus_dir.h"
#include "support/file_bytes.h"
#include "support/scoped_temp_dir.h"

namespace vestrak::testing {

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

}  // namespace vestrak::testing

#endif  // VESTRAK_TESTS_CODECS_CODEC_TEST_UTIL_H_
