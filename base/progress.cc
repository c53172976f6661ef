/*
 * Keeps one process-wide listener and a count of open jobs under one mutex, so calls from several
 * threads are serialized. Only the first job opened and the last one closed reach Begin and End.
 */
#include "base/progress.h"

#include <mutex>

namespace vestrak {

namespace {

std::mutex& ProgressMutex() {
  static std::mutex mutex;
  return mutex;
}

ProgressListener* g_listener = nullptr;
int g_open_jobs = 0;  // guarded by ProgressMutex()

}  // namespace

ProgressListener* SetProgressListener(ProgressListener* listener) {
  std::lock_guard<std::mutex> lock(ProgressMutex());
  ProgressListener* previous = g_listener;
  g_listener = listener;
  return previous;
}

void CountProgress(uint64_t bytes) {
  std::lock_guard<std::mutex> lock(ProgressMutex());
  if (g_listener != nullptr && g_open_jobs > 0) g_listener->Advance(bytes);
}

ProgressJob::ProgressJob(uint64_t total_bytes) {
  std::lock_guard<std::mutex> lock(ProgressMutex());
  // The post-increment compares the count from before this job, so only the outermost job calls
  // Begin.
  if (g_open_jobs++ == 0 && g_listener != nullptr) g_listener->Begin(total_bytes);
}

ProgressJob::~ProgressJob() {
  std::lock_guard<std::mutex> lock(ProgressMutex());
  if (--g_open_jobs == 0 && g_listener != nullptr) g_listener->End();
}

}  // namespace vestrak
