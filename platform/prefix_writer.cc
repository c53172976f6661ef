/*
 * Writes the final prefix of a buffer to a file, either inline or on a worker thread. WriteUpTo
 * raises final_ under mutex_ and wakes Run, which takes a snapshot of the target, writes outside
 * the lock and keeps the first exception in error_. Finish sets finishing_, joins the thread,
 * rethrows that error, then writes any remainder on the caller's thread. The destructor instead
 * sets stopping_ and leaves the unwritten bytes unwritten.
 */
#include "platform/prefix_writer.h"

#include <algorithm>

namespace vestrak::platform {

PrefixWriter::PrefixWriter(File& file, const uint8_t* data, bool threaded)
    : file_(file), data_(data) {
  file_.Seek(0);
  if (threaded) thread_ = std::thread([this] { Run(); });
}

PrefixWriter::~PrefixWriter() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  more_.notify_one();
  thread_.join();
}

void PrefixWriter::WriteStretch(size_t end) {
  if (end <= written_) return;
  file_.Write(data_ + written_, end - written_);
  file_.StartWriteback(written_, end - written_);
  written_ = end;
}

void PrefixWriter::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    more_.wait(lock, [this] { return stopping_ || finishing_ || final_ > written_; });
    if (stopping_ || error_) return;
    const size_t end = final_;
    const bool last = finishing_;
    // The lock is released during the write so that WriteUpTo can keep raising final_ without
    // waiting.
    lock.unlock();
    try {
      WriteStretch(end);
    } catch (...) {
      lock.lock();
      error_ = std::current_exception();
      return;
    }
    lock.lock();
    // final_ may have grown while this stretch was written, so the loop runs again before the
    // thread quits.
    if (last && final_ == written_) return;
  }
}

void PrefixWriter::WriteUpTo(size_t n) {
  if (!thread_.joinable()) {
    WriteStretch(n);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (n <= final_) return;
    final_ = n;
  }
  more_.notify_one();
}

void PrefixWriter::Finish(size_t n) {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      final_ = std::max(final_, n);
      finishing_ = true;
    }
    more_.notify_one();
    thread_.join();
    if (error_) std::rethrow_exception(error_);
  }
  WriteStretch(n);
}

}  // namespace vestrak::platform
