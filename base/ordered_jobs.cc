/*
 * Runs each item's work on the pool and its finish on the caller's thread, in the order the items
 * were added. Add queues a shared Item in pending_ and first finishes the oldest items while the
 * queue is full or over cost. FinishFront waits on work_done_ for the front item's done flag,
 * which the worker sets under mutex_. It then rethrows that item's error or runs its finish.
 */
#include "base/ordered_jobs.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

namespace vestrak {

size_t BytesInFlight(unsigned threads, uint64_t per_thread) {
  // The product is capped at an eighth of size_t. With threads 0 counted as 1, 4 threads at 64 MiB
  // each give 256 MiB.
  const uint64_t limit = std::numeric_limits<size_t>::max() / 8;
  const uint64_t wanted = per_thread * std::max(1u, threads);
  return static_cast<size_t>(std::min(wanted, limit));
}

struct OrderedJobs::Item {
  std::function<void()> finish;
  size_t cost = 0;
  bool done = false;  // guarded by OrderedJobs::mutex_
  std::exception_ptr error;
};

// With one thread, or 0, each Add finishes its own item at once. With 4 threads, 4 * (1 + 2) = 12
// items may be pending.
OrderedJobs::OrderedJobs(unsigned threads, size_t max_cost)
    : max_cost_(max_cost),
      max_items_(std::max(1u, threads) == 1 ? 1 : threads * (1 + kWaitingPerThread)),
      pool_(threads, max_cost) {}

// The pool's destructor (last member) waits for the work still running.
OrderedJobs::~OrderedJobs() = default;

void OrderedJobs::Add(std::function<void()> work, std::function<void()> finish, size_t cost) {
  // The empty test admits an item dearer than max_cost_ once the queue has drained, instead of
  // looping forever.
  while (!pending_.empty() && (pending_.size() >= max_items_ || pending_cost_ + cost > max_cost_)) {
    FinishFront();
  }
  auto item = std::make_shared<Item>();
  item->finish = std::move(finish);
  item->cost = cost;
  pending_.push_back(item);
  pending_cost_ += cost;
  if (!work) {
    item->done = true;
  } else {
    pool_.Submit(
        [this, item, work = std::move(work)] {
          std::exception_ptr error;
          try {
            work();
          } catch (...) {
            error = std::current_exception();
          }
          {
            std::lock_guard<std::mutex> lock(mutex_);
            item->error = error;
            item->done = true;
          }
          work_done_.notify_all();
        },
        cost);
  }
  // One thread: the work ran inside Submit; finish it before anything else.
  if (max_items_ == 1) FinishFront();
}

void OrderedJobs::FinishAll() {
  while (!pending_.empty()) FinishFront();
}

void OrderedJobs::FinishFront() {
  std::shared_ptr<Item> item = pending_.front();
  {
    std::unique_lock<std::mutex> lock(mutex_);
    work_done_.wait(lock, [&item] { return item->done; });
  }
  pending_.pop_front();
  pending_cost_ -= item->cost;
  if (item->error) std::rethrow_exception(item->error);
  if (item->finish) item->finish();
}

}  // namespace vestrak
