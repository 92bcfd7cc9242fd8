#include "logic/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Queue = logic::WorkQueue<int>;

// Takers that run until the queue is closed and empty, counting what they
// took per item.
class Takers {
 public:
  Takers(Queue& queue, int count, int items) : taken_(static_cast<std::size_t>(items)), takers_(count) {
    for (auto& taker : takers_)
      threads_.emplace_back([&] {
        while (auto item = queue.Take(taker)) taken_[static_cast<std::size_t>(*item)]++;
      });
  }
  ~Takers() { Join(); }
  void Join() {
    for (auto& t : threads_)
      if (t.joinable()) t.join();
  }
  int Taken(int item) const { return taken_[static_cast<std::size_t>(item)].load(); }

 private:
  std::vector<std::atomic<int>> taken_;
  std::vector<Queue::Taker> takers_;
  std::vector<std::thread> threads_;
};

TEST(WorkQueue, EveryRunGoesToExactlyOneTaker) {
  Queue queue;
  constexpr int kPutters = 3, kPuts = 300;
  Takers takers(queue, 4, kPutters);
  std::vector<std::thread> putters;
  for (int p = 0; p < kPutters; ++p)
    putters.emplace_back([&, p] {
      // Runs of 1 to 7 at a time: some go straight to idle takers, some wait in line.
      for (int i = 0; i < kPuts; ++i) EXPECT_TRUE(queue.Put(p, 1 + i % 7));
    });
  for (auto& t : putters) t.join();
  queue.Close();
  takers.Join();
  int perPutter = 0;
  for (int i = 0; i < kPuts; ++i) perPutter += 1 + i % 7;
  for (int p = 0; p < kPutters; ++p) EXPECT_EQ(takers.Taken(p), perPutter) << "putter " << p;
}

TEST(WorkQueue, CloseReleasesIdleTakersButQueuedRunsAreStillTaken) {
  Queue queue;
  ASSERT_TRUE(queue.Put(0, 5));  // no taker yet: all five wait in line
  queue.Close();
  EXPECT_FALSE(queue.Put(0, 1)) << "a closed queue takes nothing more";
  Takers takers(queue, 3, 1);
  takers.Join();  // ends only when Take answers none
  EXPECT_EQ(takers.Taken(0), 5);

  Queue idle;
  Takers sleeping(idle, 3, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let them sleep
  idle.Close();
  sleeping.Join();
  EXPECT_EQ(sleeping.Taken(0), 0);
}

TEST(Countdown, WaitReturnsOnlyAfterTheLastRun) {
  constexpr int kRuns = 64;
  for (int round = 0; round < 50; ++round) {
    // Gone as soon as Wait returns, as on the engine's stack: a run still
    // touching it after its last count would be caught by the sanitizers.
    auto countdown = std::make_unique<logic::Countdown>(kRuns);
    std::atomic<int> finished = 0;
    std::vector<std::thread> runs;
    for (int i = 0; i < kRuns; ++i)
      runs.emplace_back([&finished, c = countdown.get()] {
        finished++;
        c->CountDown();
      });
    countdown->Wait();
    EXPECT_EQ(finished.load(), kRuns);
    countdown.reset();
    for (auto& t : runs) t.join();
  }
}

}  // namespace
