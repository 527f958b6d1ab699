// The status callback: each notification's state, then its event.
#include <gtest/gtest.h>

#include <cstring>

#include "test_support.h"
#include "uOrvane/internals.h"

namespace {

using orvane_test::PumpUntil;
using orvane_test::TCountingHandler;

class OrvaneNotify : public ::testing::Test {
 protected:
  void Notify(DWORD status, LPVOID info = nullptr, DWORD length = 0) {
    TOrvaneInternals::IstCallback(*c, nullptr, reinterpret_cast<DWORD_PTR>(c), status, info,
                                  length);
  }
  void NotifyCount(DWORD status, DWORD count) { Notify(status, &count, sizeof(count)); }
  void NotifyText(DWORD status, const char* text) {
    Notify(status, const_cast<char*>(text), static_cast<DWORD>(strlen(text) + 1));
  }

  TForm form{nullptr};
  TOrvane* c = new TOrvane(&form);
};

TEST_F(OrvaneNotify, WritesStateWhetherOrNotAHandlerIsAssigned) {
  NotifyCount(INTERNET_STATUS_RESPONSE_RECEIVED, 100);
  TCountingHandler received;
  c->SetOnResponseReceived(received.Event());
  NotifyCount(INTERNET_STATUS_RESPONSE_RECEIVED, 200);
  EXPECT_EQ(c->BytesReceived(), 200u);
  EXPECT_EQ(c->TotalBytesReceived(), 300u);
  EXPECT_EQ(received.calls, 1);
  NotifyCount(INTERNET_STATUS_REQUEST_SENT, 77);
  EXPECT_EQ(c->BytesSent(), 77u);
  NotifyText(INTERNET_STATUS_REDIRECT, "http://elsewhere.test/");
  EXPECT_EQ(c->RedirectUrl(), "http://elsewhere.test/");
}

TEST_F(OrvaneNotify, OnlyResolvedConnectingAndConnectedSetTheServerAddress) {
  TCountingHandler resolving;
  c->SetOnResolvingName(resolving.Event());
  NotifyText(INTERNET_STATUS_NAME_RESOLVED, "127.0.0.1");
  NotifyText(INTERNET_STATUS_RESOLVING_NAME, "example.test");
  EXPECT_EQ(c->ServerAddress(), "127.0.0.1");
  EXPECT_EQ(resolving.calls, 1);
  NotifyText(INTERNET_STATUS_CONNECTING_TO_SERVER, "::1");
  EXPECT_EQ(c->ServerAddress(), "::1");
  NotifyText(INTERNET_STATUS_CONNECTED_TO_SERVER, "127.0.0.2");
  EXPECT_EQ(c->ServerAddress(), "127.0.0.2");
}

TEST_F(OrvaneNotify, OtherStatusesOnlyRecordTheirInformation) {
  int marker = 0;
  Notify(INTERNET_STATUS_HANDLE_CREATED, &marker, 4);
  EXPECT_EQ(c->StatusInfo(), &marker);
  EXPECT_EQ(c->StatusInfoLength(), 4u);
  EXPECT_EQ(c->ServerAddress(), "");
  EXPECT_EQ(c->BytesReceived(), 0u);
  EXPECT_EQ(WaitForSingleObject(c->DoneEvent(), 0), WAIT_TIMEOUT);
}

TEST_F(OrvaneNotify, FailedCompletionReportsAndSignalsWithoutAWorker) {
  TCountingHandler errors;
  c->SetOnError(errors.Event());
  INTERNET_ASYNC_RESULT failed{0, ERROR_INTERNET_CANNOT_CONNECT};
  Notify(INTERNET_STATUS_REQUEST_COMPLETE, &failed, sizeof(failed));
  EXPECT_EQ(c->LastError(), ERROR_INTERNET_CANNOT_CONNECT);
  EXPECT_EQ(errors.calls, 1);
  EXPECT_EQ(WaitForSingleObject(c->DoneEvent(), 0), WAIT_OBJECT_0);
}

// When DoneEvent is signalled, the free (with FreeOnTerminate) is already in the owner's queue.
TEST_F(OrvaneNotify, HandleClosingPostsTheFreeFirstWhenAsked) {
  bool freeQueuedAtSignal = false;
  bool signalled = false;
  TOrvaneInternals::Core(*c).ClosingSignalledForTesting = [&] {
    MSG queued;
    freeQueuedAtSignal = PeekMessageA(&queued, nullptr, WM_HTTPFREE, WM_HTTPFREE, PM_NOREMOVE);
    signalled = WaitForSingleObject(c->DoneEvent(), 0) == WAIT_OBJECT_0;
  };
  Notify(INTERNET_STATUS_HANDLE_CLOSING);
  EXPECT_TRUE(signalled);
  EXPECT_FALSE(freeQueuedAtSignal);
  Application->ProcessMessages();
  EXPECT_EQ(form.ComponentCount(), 1);
  c->SetFreeOnTerminate(true);
  ResetEvent(c->DoneEvent());
  signalled = false;
  Notify(INTERNET_STATUS_HANDLE_CLOSING);
  EXPECT_TRUE(signalled);
  EXPECT_TRUE(freeQueuedAtSignal);
  EXPECT_EQ(form.ComponentCount(), 1);  // posted, not yet run
  EXPECT_TRUE(PumpUntil([&] { return form.ComponentCount() == 0; }));
}

}  // namespace
