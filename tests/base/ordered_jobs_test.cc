#include "base/ordered_jobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vestrak {
namespace {

// Work that takes longer the earlier its item, so later items tend to be done
// first and only the ordering makes the finish steps come in order.
void Spin(int rounds) {
  for (int i = 0; i < rounds; ++i) std::this_thread::yield();
}

TEST(OrderedJobsTest, FinishesInOrderOnTheCallersThreadWithinTheBounds) {
  for (unsigned threads : {1u, 2u, 8u}) {
    OrderedJobs jobs(threads, 10);
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<int> finished;
    std::atomic<int> started{0};
    int most_unfinished = 0;
    for (int i = 0; i < 60; ++i) {
      // Odd items cost 3, even ones nothing: the cost bound and the count
      // bound both come into play.
      jobs.Add(
          [&started, i] {
            ++started;
            Spin(60 - i);
          },
          [&, i] {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            most_unfinished = std::max(most_unfinished, started.load() - i);
            finished.push_back(i);
          },
          i % 2 == 1 ? 3 : 0);
    }
    jobs.FinishAll();
    ASSERT_EQ(finished.size(), 60u) << threads << " threads";
    for (int i = 0; i < 60; ++i) EXPECT_EQ(finished[i], i) << threads << " threads";
    const int bound = threads == 1 ? 1 : static_cast<int>(threads * 3);
    EXPECT_LE(most_unfinished, bound) << threads << " threads";
  }
}

TEST(OrderedJobsTest, AnErrorStopsTheItemsAfterItInEveryThreadCount) {
  struct Case {
    bool in_work;  // the item's work raises; else its finish step does
  };
  for (Case c : {Case{true}, Case{false}}) {
    for (unsigned threads : {1u, 2u, 8u}) {
      std::vector<int> finished;
      try {
        OrderedJobs jobs(threads, 100);
        for (int i = 0; i < 20; ++i) {
          jobs.Add(
              [c, i] {
                if (c.in_work && i == 7) throw std::runtime_error("item 7 failed");
              },
              [&finished, c, i] {
                if (!c.in_work && i == 7) throw std::runtime_error("item 7 failed");
                finished.push_back(i);
              },
              1);
        }
        jobs.FinishAll();
        ADD_FAILURE() << "no error with " << threads << " threads";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "item 7 failed");
      }
      EXPECT_EQ(finished, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}))
          << threads << " threads, error in " << (c.in_work ? "work" : "finish");
    }
  }
}

TEST(OrderedJobsTest, OneThreadFinishesEachItemBeforeTheNextIsAdded) {
  OrderedJobs jobs(1, 1);
  std::vector<std::string> steps;
  for (int i = 0; i < 3; ++i) {
    jobs.Add([&steps, i] { steps.push_back("work " + std::to_string(i)); },
             [&steps, i] { steps.push_back("finish " + std::to_string(i)); }, 5);
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"work 0", "finish 0", "work 1", "finish 1", "work 2",
                                             "finish 2"}));
}

}  // namespace
}  // namespace vestrak
