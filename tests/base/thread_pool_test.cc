/*
 * Tests ThreadPool: every job runs once, concurrent cost stays within the pool's bound, a
 * one-thread pool runs jobs inline, Wait rethrows a job's error once while the other jobs still
 * finish, and WorkerThreadCount accepts VESTRAK_THREADS only within its range.
 */
#include "base/thread_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace vestrak {
namespace {

TEST(ThreadPoolTest, RunsEveryJobOnceWithinItsCostBound) {
  for (unsigned threads : {1u, 2u, 4u}) {
    // Jobs of cost 3 under a bound of 7: two at a time at most, whatever the threads.
    ThreadPool pool(threads, 7);
    std::atomic<int> done{0}, running{0}, most{0};
    for (int i = 0; i < 200; ++i) {
      pool.Submit(
          [&] {
            const int now = ++running;
            int seen = most.load();
            // Raises most to the highest concurrency seen; a failed exchange refreshes seen and
            // retries while now is still larger.
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::yield();
            --running;
            ++done;
          },
          3);
    }
    pool.Submit([&] { ++done; }, 100);  // dearer than the bound: runs alone
    pool.Wait();
    EXPECT_EQ(done.load(), 201) << threads << " threads";
    // Cost 3 under bound 7: two jobs make 6 and fit, three make 9 and do not, so at most two
    // overlap, or one with a single thread.
    EXPECT_LE(most.load(), static_cast<int>(std::min(threads, 2u))) << threads << " threads";
  }
}

TEST(ThreadPoolTest, OneThreadRunsJobsOnTheCallersThread) {
  ThreadPool pool(1, 1);
  std::thread::id ran_on;
  pool.Submit([&] { ran_on = std::this_thread::get_id(); });
  // No Wait is needed: with one thread the job has run before Submit returns.
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(ThreadPoolTest, WaitRethrowsAJobsErrorOnceAndTheOtherJobsStillRun) {
  for (unsigned threads : {1u, 3u}) {
    ThreadPool pool(threads, threads);
    std::atomic<int> done{0};
    pool.Submit([] { throw std::runtime_error("job failed"); });
    for (int i = 0; i < 20; ++i) pool.Submit([&] { ++done; });
    try {
      pool.Wait();
      ADD_FAILURE() << "no error after " << threads << " threads";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "job failed");
    }
    // The first job's throw did not stop the 20 after it.
    EXPECT_EQ(done.load(), 20);
    EXPECT_NO_THROW(pool.Wait()) << "the error is handed on once";
  }
}

TEST(ThreadPoolTest, ThreadCountFollowsTheEnvironmentWithinItsRange) {
  const struct {
    const char* value;  // nullptr: unset
    bool taken;
  } kCases[] = {{"1", true},   {"3", true},     {"0", false},    {"x", false},
                {"2x", false}, {"9999", false}, {nullptr, false}};
  // Values that are zero, not wholly numeric or too large are refused, and the count falls back to
  // something between 1 and 256.
  for (const auto& c : kCases) {
    if (c.value) {
      setenv("VESTRAK_THREADS", c.value, 1);
    } else {
      unsetenv("VESTRAK_THREADS");
    }
    const unsigned count = WorkerThreadCount();
    if (c.taken) {
      EXPECT_EQ(count, static_cast<unsigned>(std::atoi(c.value)));
    } else {
      EXPECT_GE(count, 1u) << (c.value ? c.value : "unset");
      EXPECT_LE(count, 256u);
    }
  }
  // Unset so that later tests see the default count.
  unsetenv("VESTRAK_THREADS");
}

}  // namespace
}  // namespace vestrak
