// Delivery of handlers on the owner thread through the relay window, and PostFree.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "test_support.h"

namespace {

using orvane_test::PumpUntil;
using orvane_test::TCountingHandler;

class OrvaneRelay : public ::testing::Test {
 protected:
  TForm form{nullptr};
  TOrvane* component = new TOrvane(&form);
  const DWORD owner = GetCurrentThreadId();
};

TEST_F(OrvaneRelay, HandlerFromAnotherThreadRunsOnTheOwnerBeforeSynchronizeReturns) {
  TCountingHandler handler;
  TObject* sender = nullptr;
  handler.action = [&](TObject* s) { sender = s; };
  std::atomic<bool> returned = false;
  std::atomic<int> callsSeenOnReturn = -1;
  std::thread deliverer([&] {
    component->Synchronize(handler.Event());
    callsSeenOnReturn = handler.calls.load();
    returned = true;
  });
  EXPECT_TRUE(PumpUntil([&] { return returned.load(); }));
  deliverer.join();
  EXPECT_EQ(callsSeenOnReturn, 1);
  EXPECT_EQ(handler.lastThread, owner);
  EXPECT_EQ(sender, component);
}

TEST_F(OrvaneRelay, EightThreadsDeliverThousandsWhileTheOwnerDeliversItsOwn) {
  constexpr int Threads = 8;
  constexpr int PerThread = 1000;
  std::atomic<int> offOwner = 0;
  std::atomic<int> wrongSender = 0;
  std::atomic<int> calls = 0;
  TNotifyEvent handler([&](TObject* sender) {
    if (GetCurrentThreadId() != owner) ++offOwner;
    if (sender != component) ++wrongSender;
    ++calls;
  });
  std::atomic<int> finished = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < PerThread; ++i) component->Synchronize(handler);
      ++finished;
    });
  }
  int ownDeliveries = 0;
  EXPECT_TRUE(PumpUntil([&] {
    component->Synchronize(handler);
    ++ownDeliveries;
    return finished == Threads;
  }));
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(calls, Threads * PerThread + ownDeliveries);
  EXPECT_EQ(offOwner, 0);
  EXPECT_EQ(wrongSender, 0);
}

TEST_F(OrvaneRelay, EachDeliveringThreadGetsBackItsOwnHandlersException) {
  constexpr int Threads = 4;
  constexpr int PerThread = 200;
  std::atomic<int> mismatches = 0;
  std::atomic<int> finished = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t) {
    threads.emplace_back([&, t] {
      const std::string mine = "from thread " + std::to_string(t);
      TNotifyEvent raising([mine](TObject*) { throw EInetError(mine); });
      TNotifyEvent quiet([](TObject*) {});
      for (int i = 0; i < PerThread; ++i) {
        try {
          component->Synchronize(raising);
          ++mismatches;
        } catch (const EInetError& e) {
          if (e.Message() != mine) ++mismatches;
        }
        try {
          component->Synchronize(quiet);  // starts with no exception left over
        } catch (...) {
          ++mismatches;
        }
      }
      ++finished;
    });
  }
  EXPECT_TRUE(PumpUntil([&] { return finished == Threads; }));
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches, 0);
}

TEST_F(OrvaneRelay, ExceptionKeepsItsClassAndMessage) {
  std::exception_ptr caught;
  std::atomic<bool> done = false;
  std::thread deliverer([&] {
    try {
      component->Synchronize(
          TNotifyEvent([](TObject*) { throw std::range_error("out of range"); }));
    } catch (...) {
      caught = std::current_exception();
    }
    done = true;
  });
  EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
  deliverer.join();
  ASSERT_TRUE(caught);
  try {
    std::rethrow_exception(caught);
  } catch (const std::range_error& e) {
    EXPECT_STREQ(e.what(), "out of range");
  } catch (...) {
    ADD_FAILURE() << "wrong class";
  }
}

TEST_F(OrvaneRelay, OnTheOwnerThreadTheHandlerRunsInPlace) {
  TCountingHandler handler;
  component->Synchronize(handler.Event());
  EXPECT_EQ(handler.calls, 1);
  EXPECT_THROW(component->Synchronize(TNotifyEvent([](TObject*) { throw Exception("here"); })),
               Exception);
}

TEST_F(OrvaneRelay, WithSynchronizeEventsOffTheHandlerRunsOnTheCallingThread) {
  component->SetSynchronizeEvents(false);
  TCountingHandler handler;
  DWORD caller = 0;
  std::thread deliverer([&] {
    caller = GetCurrentThreadId();
    component->Synchronize(handler.Event());
  });
  deliverer.join();  // no pumping: nothing may need the owner thread
  EXPECT_EQ(handler.calls, 1);
  EXPECT_EQ(handler.lastThread, caller);
}

TEST_F(OrvaneRelay, WithSynchronizeEventsOffDeliveriesStillComeOneAtATime) {
  component->SetSynchronizeEvents(false);
  std::atomic<int> inside = 0;
  std::atomic<int> overlaps = 0;
  const TNotifyEvent handler([&](TObject*) {
    if (++inside > 1) ++overlaps;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    --inside;
  });
  std::vector<std::thread> deliverers;
  for (int t = 0; t < 4; ++t) {
    deliverers.emplace_back([&] {
      for (int i = 0; i < 50; ++i) component->Synchronize(handler);
    });
  }
  for (std::thread& each : deliverers) each.join();
  EXPECT_EQ(overlaps, 0);
}

TEST_F(OrvaneRelay, WithoutARelayWindowHandlersRunDirectly) {
  HWND window = RelayWindowHandle();
  SendMessageA(window, WM_HTTPDESTROY, 0, 0);
  EXPECT_EQ(RelayWindowHandle(), nullptr);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(RelayWindowRefCount(), 1);
  TCountingHandler handler;
  // A delivery from inside a handler (OnError from a setter, say) runs within the same turn.
  std::thread deliverer([&] {
    component->Synchronize(
        TNotifyEvent([&](TObject*) { component->Synchronize(handler.Event()); }));
  });
  deliverer.join();
  EXPECT_EQ(handler.calls, 1);
  component->Synchronize(TNotifyEvent());  // unassigned: ignored
}

TEST_F(OrvaneRelay, WindowProcedureAnswersOtherMessagesByDefault) {
  HWND window = RelayWindowHandle();
  EXPECT_EQ(SendMessageA(window, WM_HTTPFREE, 0, 0), 0);
  EXPECT_EQ(form.ComponentCount(), 1);
  EXPECT_EQ(RelayWndProc(window, WM_USER + 7, 1, 2), DefWindowProcA(window, WM_USER + 7, 1, 2));
}

TEST_F(OrvaneRelay, PostFreeDestroysTheInstanceOnTheOwnerThreadLater) {
  component->PostFree();
  component->PostFree();  // posted once only
  EXPECT_EQ(form.ComponentCount(), 1);
  EXPECT_TRUE(PumpUntil([&] { return form.ComponentCount() == 0; }));
  Application->ProcessMessages();
  EXPECT_EQ(RelayWindowRefCount(), 0);
}

// The posted free outlives the instance (its owner destroyed it); a new instance, usually given
// the same address by the allocator, must not be destroyed by it.
TEST(OrvaneRelayFree, AFreeForADestroyedInstanceSparesANewOneAtItsAddress) {
  TForm keepsTheWindow(nullptr);
  new TOrvane(&keepsTheWindow);
  auto form = std::make_unique<TForm>(nullptr);
  TOrvane* first = new TOrvane(form.get());
  first->PostFree();
  delete first;
  TOrvane* second = new TOrvane(form.get());
  Application->ProcessMessages();
  Application->ProcessMessages();
  EXPECT_EQ(form->ComponentCount(), 1);
  EXPECT_EQ(form->Components(0), second);
}

// The relay window is made again once the last component that used it is gone: the class found
// then is the relay's own, used as it is.
TEST(OrvaneRelayClass, ReplacesAClassRegisteredWithAnotherProcedure) {
  WNDCLASSA other{};
  other.lpfnWndProc = DefWindowProcA;
  other.hInstance = OrvaneModuleHandle();
  other.lpszClassName = RelayWindowClassName;
  RegisterClassA(&other);
  for (const char* allocation : {"first", "again"}) {
    SCOPED_TRACE(allocation);
    ASSERT_EQ(RelayWindowRefCount(), 0);
    TForm form(nullptr);
    new TOrvane(&form);
    EXPECT_NE(RelayWindowHandle(), nullptr);
    WNDCLASSA registered{};
    ASSERT_TRUE(GetClassInfoA(OrvaneModuleHandle(), RelayWindowClassName, &registered));
    EXPECT_EQ(registered.lpfnWndProc, RelayWndProc);
  }
}

}  // namespace
