// How far a long job has come, for the one progress display of the process.
//
// A long job (unpacking, rebuilding, applying tasks, compressing files) opens a
// ProgressJob with the number of bytes it will move; the loops that move bytes
// (CopyStream, the archive rewrite) call CountProgress as they go, and the job's
// end closes the display. Who shows it installs a ProgressListener for the
// process; without one every call is a pointer test. Jobs nest: only the
// outermost one reaches the listener. The calls may come from several threads.
#ifndef VESTRAK_BASE_PROGRESS_H_
#define VESTRAK_BASE_PROGRESS_H_

#include <cstdint>

namespace vestrak {

class ProgressListener {
 public:
  virtual ~ProgressListener() = default;
  // A job of total_bytes starts (0: its size is not known).
  virtual void Begin(uint64_t total_bytes) = 0;
  // bytes more of it are done.
  virtual void Advance(uint64_t bytes) = 0;
  // It is over: nothing of it may stay on the screen.
  virtual void End() = 0;
};

// Installs listener (not owned; null: none) for the whole process and returns
// the one installed before. Install it before any job starts.
ProgressListener* SetProgressListener(ProgressListener* listener);

// Installs a listener for its lifetime, then puts the one before back.
class ScopedProgressListener {
 public:
  explicit ScopedProgressListener(ProgressListener* listener)
      : previous_(SetProgressListener(listener)) {}
  ~ScopedProgressListener() { SetProgressListener(previous_); }
  ScopedProgressListener(const ScopedProgressListener&) = delete;
  ScopedProgressListener& operator=(const ScopedProgressListener&) = delete;

 private:
  ProgressListener* previous_;
};

// Counts bytes moved for the job in progress; nothing happens outside a job.
void CountProgress(uint64_t bytes);

class ProgressJob {
 public:
  explicit ProgressJob(uint64_t total_bytes);
  ~ProgressJob();
  ProgressJob(const ProgressJob&) = delete;
  ProgressJob& operator=(const ProgressJob&) = delete;
};

}  // namespace vestrak

#endif  // VESTRAK_BASE_PROGRESS_H_
