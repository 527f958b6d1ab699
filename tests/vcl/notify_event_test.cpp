/*
 * Checks TNotifyEvent in its three states: unassigned, bound to an object's member function, and
 * holding a free callable. The tests cover calling, copying and comparing events, and calling one
 * event from several threads at once.
 */
#include "vcl/notify_event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "vcl/component.h"

namespace {

class THandlers {
 public:
  // The last pointer is not atomic, so the threaded test binds Second, which touches only the
  // counter.
  void First(TObject* sender) { last = sender, ++calls; }
  void Second(TObject*) { ++calls; }
  TObject* last = nullptr;
  std::atomic<int> calls{0};
};

TEST(VclNotifyEvent, UnassignedDoesNothing) {
  TNotifyEvent event;
  EXPECT_FALSE(event.Assigned());
  event(nullptr);
  EXPECT_EQ(event.Data(), nullptr);
  THandlers h;
  // An object alone does not make an event assigned; the member pointer must be non-null too.
  EXPECT_FALSE(TNotifyEvent(&h, static_cast<void (THandlers::*)(TObject*)>(nullptr)).Assigned());
}

TEST(VclNotifyEvent, BoundMemberCallsWithTheSender) {
  THandlers h;
  TComponent sender(nullptr);
  const TNotifyEvent event(&h, &THandlers::First);
  const TNotifyEvent copy = event;
  ASSERT_TRUE(copy.Assigned());
  copy(&sender);
  EXPECT_EQ(h.last, &sender);
  EXPECT_EQ(copy.Data(), &h);
}

TEST(VclNotifyEvent, EqualityComparesCodeAndObject) {
  THandlers h1, h2;
  EXPECT_TRUE(TNotifyEvent(&h1, &THandlers::First) == TNotifyEvent(&h1, &THandlers::First));
  EXPECT_FALSE(TNotifyEvent(&h1, &THandlers::First) == TNotifyEvent(&h1, &THandlers::Second));
  EXPECT_FALSE(TNotifyEvent(&h1, &THandlers::First) == TNotifyEvent(&h2, &THandlers::First));
  EXPECT_TRUE(TNotifyEvent() == TNotifyEvent());
  const TNotifyEvent free([](TObject*) {});
  const TNotifyEvent freeCopy = free;
  EXPECT_TRUE(free == freeCopy);
  // Free callables compare equal only through copying: a lambda with the same text is still a
  // different one.
  EXPECT_FALSE(free == TNotifyEvent([](TObject*) {}));
  EXPECT_FALSE(free == TNotifyEvent());
  EXPECT_EQ(free.Data(), nullptr);
}

TEST(VclNotifyEvent, ConcurrentCallsOfOneEvent) {
  THandlers h;
  const TNotifyEvent event(&h, &THandlers::Second);
  std::atomic<int> freeCalls{0};
  const TNotifyEvent free([&freeCalls](TObject*) { ++freeCalls; });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        event(nullptr);
        free(nullptr);
      }
    });
  }
  // Joining comes before the totals are read, and before the locals that the threads hold by
  // reference go away. Four threads of 1000 calls give 4000 for each event.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(h.calls.load(), 4000);
  EXPECT_EQ(freeCalls.load(), 4000);
}

}  // namespace
