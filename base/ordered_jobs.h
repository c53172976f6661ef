// Independent items worked on by a ThreadPool whose results are used in the
// items' own order: each item has a work step, which runs on a worker thread,
// and a finish step, which runs on the caller's thread once the work is done and
// every item added before it has finished. A job over many files computes each
// file's new content as work and writes it, reports and stops on an error as
// finish, so what the user sees and what is left on disk do not depend on the
// number of threads.
//
//   OrderedJobs jobs(WorkerThreadCount(), 64 << 20);
//   for (...) jobs.Add([=] { ...compute... }, [&] { ...write, report... }, bytes);
//   jobs.FinishAll();
//
// Memory stays bounded: items whose finish step has not run yet (queued,
// working or done) cost at most max_cost together, and there are at most a few
// per thread; Add runs finish steps first (waiting for their work) until the new
// item fits. With one thread nothing is held back: Add runs the work and then
// the finish at once, on the caller's thread, as a plain loop would.
//
// A work step that raises hands its error to its turn: the error is raised from
// Add or FinishAll in place of that item's finish step. An error from a finish
// step goes straight to the caller; the items after it never finish, and the
// destructor waits for the work still running and drops it. Work steps must not
// touch what the caller's thread uses meanwhile without a lock; finish steps may.
#ifndef VESTRAK_BASE_ORDERED_JOBS_H_
#define VESTRAK_BASE_ORDERED_JOBS_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "base/thread_pool.h"

namespace vestrak {

// A cost bound for jobs over file content: per_thread bytes for each thread,
// but never more than an eighth of the address space (what a 32-bit build can
// spare).
size_t BytesInFlight(unsigned threads, uint64_t per_thread);

class OrderedJobs {
 public:
  // Items that may wait for their finish step per thread, besides the one each
  // thread works on.
  static constexpr size_t kWaitingPerThread = 2;

  OrderedJobs(unsigned threads, size_t max_cost);
  ~OrderedJobs();
  OrderedJobs(const OrderedJobs&) = delete;
  OrderedJobs& operator=(const OrderedJobs&) = delete;

  // Queues an item (work may be empty: nothing to do but finish). Finishes
  // earlier items first while the new one would not fit.
  void Add(std::function<void()> work, std::function<void()> finish, size_t cost);
  // Finishes every item added, in order.
  void FinishAll();

  unsigned thread_count() const { return pool_.thread_count(); }

 private:
  struct Item;
  void FinishFront();

  const size_t max_cost_;
  const size_t max_items_;
  std::mutex mutex_;
  std::condition_variable work_done_;
  std::deque<std::shared_ptr<Item>> pending_;  // added, not finished; oldest first
  size_t pending_cost_ = 0;
  // Last member: destroyed first, so the workers are gone before what they use.
  ThreadPool pool_;
};

}  // namespace vestrak

#endif  // VESTRAK_BASE_ORDERED_JOBS_H_
