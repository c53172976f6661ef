// Carries out a BigPlan (big_change_plan.h) on streams. Between files the data
// is copied by the system (platform/file_copy.h); any other stream goes
// through one reusable 1 MiB buffer, so memory stays flat whatever the
// archive's size.
#ifndef VESTRAK_FORMATS_PLAN_WRITER_H_
#define VESTRAK_FORMATS_PLAN_WRITER_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/stream.h"
#include "formats/big_change_plan.h"
#include "platform/file.h"

namespace vestrak {

class PlanWriter {
 public:
  using Reporter = std::function<void(const std::string& text)>;

  PlanWriter();

  // Performs plan.in_place on the archive itself, reporting each write first.
  // For plans without a rewrite; the directory is the caller's.
  void WriteInPlace(const BigPlan& plan, Stream& archive, const Reporter& report);

  // Writes the rewritten archive to out from position 0: plan.header_area zeros,
  // then every step. kCopyArchive ranges are read from archive as the plan's
  // in-place writes would leave it, without changing archive. The directory is
  // the caller's. Raises when a data stream ends before its planned size. When
  // out is a file, its data is already on its way to the disk as it is
  // written, so that the caller's final Sync is short.
  void WriteRewrite(const BigPlan& plan, Stream& archive, Stream& out, const Reporter& report);

 private:
  // Copies n bytes from `from` at from_position to `to` at its position,
  // which advances by n.
  void Copy(Stream& from, uint64_t from_position, Stream& to, uint64_t n);
  void WriteZeros(Stream& to, uint64_t n);
  void CopySource(const BigPlan& plan, Stream& archive, int64_t from, int64_t length, Stream& out);
  // Starts the write-back of the rewrite's output once a whole step of it has
  // been written since the last start.
  void WroteTo(Stream& to);

  std::vector<uint8_t> buffer_;
  // The rewrite's output while WriteRewrite runs (a file), else null; bytes
  // below written_back_ have been handed to the disk.
  platform::File* write_back_ = nullptr;
  uint64_t written_back_ = 0;
};

}  // namespace vestrak

#endif  // VESTRAK_FORMATS_PLAN_WRITER_H_
