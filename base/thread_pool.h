// A small fixed pool of worker threads for work that splits into independent
// jobs (decoding many entries at once, for example). The caller hands jobs in
// one by one, each with a cost (the bytes it holds, say); the pool bounds the
// total cost of the jobs queued or running, so a producer that reads faster
// than the workers decode waits instead of piling up memory.
//
//   ThreadPool pool(WorkerThreadCount(), 64 << 20);
//   for (...) pool.Submit([=] { ... }, bytes);  // waits while the bound would be passed
//   pool.Wait();                                // every job done; rethrows a job's error
//
// With one thread no worker is started: Submit runs the job at once on the
// caller's thread, so a run limited to one thread uses exactly one. Jobs must
// not call Submit or Wait on their own pool.
#ifndef VESTRAK_BASE_THREAD_POOL_H_
#define VESTRAK_BASE_THREAD_POOL_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vestrak {

// The number of threads work should use: the environment variable
// VESTRAK_THREADS when it holds a number from 1 to 256, else the number of
// hardware threads (at least 1).
unsigned WorkerThreadCount();

class ThreadPool {
 public:
  // threads: worker count (0 counts as 1; 1 = no worker, jobs run in Submit).
  // max_cost: the most the costs of the jobs queued or running may add up to.
  ThreadPool(unsigned threads, size_t max_cost);
  // Waits for the jobs still out (their errors are dropped) and joins the workers.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Queues job, waiting first until its cost fits within max_cost beside the
  // jobs out (a job dearer than max_cost waits until no job is out). After a
  // job has raised, later jobs still run; the first error is kept for Wait.
  void Submit(std::function<void()> job, size_t cost = 1);
  // Waits until every submitted job has finished, then rethrows the first error
  // a job raised since the last Wait (and forgets it).
  void Wait();

  unsigned thread_count() const { return threads_; }

 private:
  void WorkerLoop();
  void Finish(std::exception_ptr error, size_t cost);

  const unsigned threads_;
  const size_t max_cost_;
  std::mutex mutex_;
  std::condition_variable work_ready_;  // a job was queued, or the pool stops
  std::condition_variable slot_free_;   // a job finished
  std::deque<std::pair<std::function<void()>, size_t>> queue_;  // job, cost
  size_t in_flight_ = 0;                                        // jobs queued + running
  size_t cost_ = 0;                                             // their costs
  bool stopping_ = false;
  std::exception_ptr first_error_;
  std::vector<std::thread> workers_;
};

}  // namespace vestrak

#endif  // VESTRAK_BASE_THREAD_POOL_H_
