// The progress display of a long job: one line on standard error that shows the
// bytes done of the total, the rate and the time left, redrawn in place ("\r")
// at most ten times a second and cleared when the job ends. The driver installs
// it (SetProgressListener) only when standard error is a terminal, so nothing of
// it ever reaches the log, a pipe or a file.
#ifndef VESTRAK_DRIVER_PROGRESS_METER_H_
#define VESTRAK_DRIVER_PROGRESS_METER_H_

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "base/progress.h"

namespace vestrak {

// "  12.0 MiB / 48.0 MiB  25%  6.0 MiB/s  0:06 left": done of total, the mean
// rate since the start, and the time left at that rate. Without a total (0) or
// once done passes it, only the bytes done and the rate.
std::string ProgressLine(uint64_t done, uint64_t total, double elapsed_seconds);

class ProgressMeter : public ProgressListener {
 public:
  using Clock = std::function<double()>;                 // seconds, monotonic
  using Writer = std::function<void(std::string_view)>;  // standard error

  // The shortest time between two drawings.
  static constexpr double kRedrawInterval = 0.1;

  ProgressMeter(Clock clock, Writer writer);

  void Begin(uint64_t total_bytes) override;
  // Redraws when kRedrawInterval has passed since the last drawing (the first
  // drawing waits as long after Begin, so short jobs show nothing).
  void Advance(uint64_t bytes) override;
  void End() override;
  // Takes the line off the screen before other console output; the next Advance
  // due draws it again below that output.
  void Clear();

 private:
  void ClearLocked();
  Clock clock_;
  Writer writer_;
  // Clear comes from the thread that prints, Advance from the ones that copy.
  std::mutex mutex_;
  bool running_ = false;
  uint64_t total_ = 0;
  uint64_t done_ = 0;
  double start_ = 0;
  double last_drawn_ = 0;
  size_t shown_width_ = 0;  // characters on the screen now; 0: nothing shown
};

}  // namespace vestrak

#endif  // VESTRAK_DRIVER_PROGRESS_METER_H_
