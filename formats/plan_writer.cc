#include "formats/plan_writer.h"

#include <algorithm>

#include "base/error.h"
#include "base/progress.h"
#include "platform/file_copy.h"

namespace vestrak {

namespace {

constexpr size_t kCopyBufferSize = 1 << 20;
// How much of the rewrite's output is written between two write-back starts.
// Writing back while the copy goes on leaves little for the final flush; much
// smaller steps cost more calls, much larger ones leave more for the end.
constexpr uint64_t kWriteBackStep = uint64_t{32} << 20;

}  // namespace

PlanWriter::PlanWriter() : buffer_(kCopyBufferSize) {}

void PlanWriter::Copy(Stream& from, uint64_t from_position, Stream& to, uint64_t n) {
  auto* from_file = dynamic_cast<platform::File*>(&from);
  auto* to_file = dynamic_cast<platform::File*>(&to);
  if (from_file != nullptr && to_file != nullptr) {
    // In write-back steps, so that a long stretch is flushed while it is copied.
    while (n > 0) {
      const uint64_t step = std::min(n, kWriteBackStep);
      platform::CopyFileRange(*from_file, from_position, *to_file, to.Position(), step);
      to.Seek(to.Position() + step);
      from_position += step;
      n -= step;
      WroteTo(to);
      CountProgress(step);
    }
    from_file->Seek(from_position);  // where a read would have left it
    return;
  }
  from.Seek(from_position);
  while (n > 0) {
    size_t chunk = static_cast<size_t>(std::min<uint64_t>(n, buffer_.size()));
    from.ReadExact(buffer_.data(), chunk);
    to.Write(buffer_.data(), chunk);
    n -= chunk;
    WroteTo(to);
    CountProgress(chunk);
  }
}

void PlanWriter::WriteZeros(Stream& to, uint64_t n) {
  to.WriteZeros(n);
  WroteTo(to);
}

void PlanWriter::WroteTo(Stream& to) {
  if (write_back_ == nullptr || &to != write_back_) return;
  const uint64_t position = to.Position();
  if (position < written_back_ + kWriteBackStep) return;
  platform::StartWriteBack(*write_back_, written_back_, position - written_back_);
  written_back_ = position;
}

void PlanWriter::WriteInPlace(const BigPlan& plan, Stream& archive, const Reporter& report) {
  for (const InPlaceWrite& write : plan.in_place) {
    report(write.report);
    archive.Seek(static_cast<uint64_t>(write.offset));
    Copy(*write.data, 0, archive, static_cast<uint64_t>(write.size));
    WriteZeros(archive, static_cast<uint64_t>(write.zeros));
    if (write.cut) archive.SetSize(archive.Position());
  }
}

// The source is the archive overlaid with the in-place writes (new data, then
// their zeros), real archive bytes below source_cut, zeros from there on.
void PlanWriter::CopySource(const BigPlan& plan, Stream& archive, int64_t from, int64_t length,
                            Stream& out) {
  const std::vector<InPlaceWrite>& patches = plan.in_place;
  auto patch_end = [](const InPlaceWrite& p) { return p.offset + p.size + p.zeros; };
  int64_t position = from;
  const int64_t end = from + length;
  while (position < end) {
    // Patches are in ascending, non-overlapping order; find the first that ends
    // behind the position.
    auto next = std::partition_point(patches.begin(), patches.end(), [&](const InPlaceWrite& p) {
      return patch_end(p) <= position;
    });
    int64_t n;
    if (next != patches.end() && position >= next->offset) {
      const int64_t data_end = next->offset + next->size;
      if (position < data_end) {
        n = std::min(end, data_end) - position;
        Copy(*next->data, static_cast<uint64_t>(position - next->offset), out,
             static_cast<uint64_t>(n));
      } else {
        n = std::min(end, patch_end(*next)) - position;
        WriteZeros(out, static_cast<uint64_t>(n));
      }
    } else {
      const int64_t limit = next != patches.end() ? std::min(end, next->offset) : end;
      if (position < plan.source_cut) {
        n = std::min(limit, plan.source_cut) - position;
        Copy(archive, static_cast<uint64_t>(position), out, static_cast<uint64_t>(n));
      } else {
        n = limit - position;
        WriteZeros(out, static_cast<uint64_t>(n));
      }
    }
    position += n;
  }
}

void PlanWriter::WriteRewrite(const BigPlan& plan, Stream& archive, Stream& out,
                              const Reporter& report) {
  if (auto* source = dynamic_cast<platform::File*>(&archive))
    platform::AdviseSequentialRead(*source);
  write_back_ = dynamic_cast<platform::File*>(&out);
  written_back_ = 0;
  struct EndWriteBack {
    platform::File*& file;
    ~EndWriteBack() { file = nullptr; }
  } end_write_back{write_back_};
  out.Seek(0);
  WriteZeros(out, static_cast<uint64_t>(plan.header_area));
  for (const RewriteStep& step : plan.steps) {
    switch (step.kind) {
      case RewriteStep::Kind::kReport:
        report(step.text);
        break;
      case RewriteStep::Kind::kCopyArchive:
        CopySource(plan, archive, step.from, step.length, out);
        break;
      case RewriteStep::Kind::kCopyData:
        Copy(*step.data, 0, out, static_cast<uint64_t>(step.length));
        break;
      case RewriteStep::Kind::kZeros:
        WriteZeros(out, static_cast<uint64_t>(step.length));
        break;
    }
  }
}

}  // namespace vestrak
