#include "base/progress.h"

#include <gtest/gtest.h>

#include <string>

namespace vestrak {
namespace {

class RecordingListener : public ProgressListener {
 public:
  void Begin(uint64_t total_bytes) override { calls += "B" + std::to_string(total_bytes) + " "; }
  void Advance(uint64_t bytes) override { calls += "A" + std::to_string(bytes) + " "; }
  void End() override { calls += "E "; }
  std::string calls;
};

TEST(ProgressTest, OnlyTheOutermostJobReachesTheListenerAndCountsOutsideJobsAreDropped) {
  RecordingListener listener;
  {
    ScopedProgressListener installed(&listener);
    CountProgress(5);  // no job yet
    {
      ProgressJob outer(100);
      CountProgress(10);
      {
        ProgressJob inner(40);  // a job inside a job adds to the outer one
        CountProgress(20);
      }
      CountProgress(30);
    }
    CountProgress(7);
  }
  EXPECT_EQ(listener.calls, "B100 A10 A20 A30 E ");
  // Uninstalled again: nothing reaches it.
  ProgressJob after(1);
  CountProgress(1);
  EXPECT_EQ(listener.calls, "B100 A10 A20 A30 E ");
}

}  // namespace
}  // namespace vestrak
