/*
 * Runs jobs on a fixed set of worker threads, or inline on the caller's thread when there is only
 * one. Submit queues each job with its cost under mutex_ and wakes one worker through work_ready_.
 * WorkerLoop runs the job, and Finish lowers in_flight_ and cost_, waking Submit, Wait and the
 * destructor through slot_free_. The first error from any job is kept in first_error_ for Wait.
 */
#include "base/thread_pool.h"

#include <algorithm>
#include <cstdlib>

namespace vestrak {

namespace {

constexpr unsigned kMaxThreads = 256;

}  // namespace

unsigned WorkerThreadCount() {
  if (const char* text = std::getenv("VESTRAK_THREADS")) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    // Only a whole decimal string with nothing after it, from 1 to kMaxThreads, is taken; "8x",
    // "0" or "300" fall back to the hardware count.
    if (end != text && *end == '\0' && value >= 1 && value <= kMaxThreads) {
      return static_cast<unsigned>(value);
    }
  }
  // hardware_concurrency may report 0, hence the floor of 1.
  return std::max(1u, std::min(std::thread::hardware_concurrency(), kMaxThreads));
}

ThreadPool::ThreadPool(unsigned threads, size_t max_cost)
    : threads_(std::max(1u, threads)), max_cost_(max_cost) {
  if (threads_ == 1) return;
  workers_.reserve(threads_);
  for (unsigned i = 0; i < threads_; ++i) workers_.emplace_back([this] { WorkerLoop(); });
}

ThreadPool::~ThreadPool() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    slot_free_.wait(lock, [this] { return in_flight_ == 0; });
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void ThreadPool::Submit(std::function<void()> job, size_t cost) {
  if (workers_.empty()) {
    std::exception_ptr error;
    try {
      job();
    } catch (...) {
      error = std::current_exception();
    }
    // An inline job's error is kept as a worker's would be, so Wait rethrows it the same way.
    if (error && !first_error_) first_error_ = error;
    return;
  }
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // The in_flight_ == 0 test lets a job dearer than max_cost_ run alone instead of waiting
    // forever.
    slot_free_.wait(lock, [this, cost] { return in_flight_ == 0 || cost_ + cost <= max_cost_; });
    queue_.emplace_back(std::move(job), cost);
    ++in_flight_;
    cost_ += cost;
  }
  work_ready_.notify_one();
}

void ThreadPool::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  slot_free_.wait(lock, [this] { return in_flight_ == 0; });
  if (first_error_) {
    std::exception_ptr error = first_error_;
    first_error_ = nullptr;
    std::rethrow_exception(error);
  }
}

void ThreadPool::WorkerLoop() {
  for (;;) {
    std::function<void()> job;
    size_t cost = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      work_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and nothing left
      job = std::move(queue_.front().first);
      cost = queue_.front().second;
      queue_.pop_front();
    }
    std::exception_ptr error;
    try {
      job();
    } catch (...) {
      error = std::current_exception();
    }
    job = nullptr;  // whatever the job holds is released before its cost is
    Finish(error, cost);
  }
}

void ThreadPool::Finish(std::exception_ptr error, size_t cost) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (error && !first_error_) first_error_ = error;
    --in_flight_;
    cost_ -= cost;
  }
  slot_free_.notify_all();
}

}  // namespace vestrak
