/*
 * Checks that a PrefixWriter writes exactly its buffer's bytes once Finish is given the full size.
 * This holds whether it writes inline or on a thread of its own. A write failure must surface as
 * an Error from Finish rather than being lost.
 */
#include "platform/prefix_writer.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "bench/refpack_test_data.h"
#include "platform_test_util.h"

namespace vestrak::platform {
namespace {

using test_util::ScopedTempDir;
using test_util::WriteBytes;
using testing::ReadBytes;

// Stretches reported in any grouping, some twice and some out of order, give
// the buffer's bytes exactly, with and without a thread of the writer's own.
TEST(PrefixWriterTest, WritesTheBufferWhateverTheStretchesReported) {
  ScopedTempDir dir;
  const std::vector<uint8_t> data = testdata::RandomBytes(3000000, 5);
  // The reports include a repeat (65536 twice) and a step backwards (40000 after 65536). They end
  // one short of the 3000000-byte size, so the last byte is left for Finish.
  const std::vector<size_t> reports = {0, 1, 65536, 65536, 40000, 1000000, 2999999};
  for (bool threaded : {false, true}) {
    SCOPED_TRACE(threaded);
    const std::string path = dir / (threaded ? "threaded.bin" : "inline.bin");
    auto file = File::Open(path, OpenMode::kCreate);
    {
      // The file handle must outlive the writer, so the writer's scope closes before file.reset()
      // and before the bytes are read back.
      PrefixWriter writer(*file, data.data(), threaded);
      for (size_t n : reports) writer.WriteUpTo(n);
      writer.Finish(data.size());
    }
    file.reset();
    EXPECT_EQ(ReadBytes(path), data);
  }
}

TEST(PrefixWriterTest, AWriteErrorIsRaisedByFinish) {
  ScopedTempDir dir;
  const std::string path = dir / "read_only_handle.bin";
  WriteBytes(path, std::vector<uint8_t>(10, 1));
  const std::vector<uint8_t> data(100000, 7);
  for (bool threaded : {false, true}) {
    SCOPED_TRACE(threaded);
    // The handle is read-only, so every write fails and the file must keep its ten original bytes.
    auto file = File::Open(path, OpenMode::kRead);  // writes fail
    PrefixWriter writer(*file, data.data(), threaded);
    try {
      writer.WriteUpTo(50000);
      writer.Finish(data.size());
      ADD_FAILURE() << "no error";
    } catch (const Error&) {
    }
  }
  EXPECT_EQ(ReadBytes(path), std::vector<uint8_t>(10, 1));
}

}  // namespace
}  // namespace vestrak::platform
