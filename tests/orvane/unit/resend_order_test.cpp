// The completion of an asynchronous resend, whichever of it and the end of the worker that sent
// it comes first, leads to one more pass over the request; a read's completion is kept until the
// worker waits for it.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include <uOrvane/request_core.h>

namespace {

class ResendOrder : public ::testing::Test {
 protected:
  ResendOrder() {
    EXPECT_EQ(core->Apply({TCoreEvent::Start, ticket}).Action, TCoreAction::Proceed);
    core->Apply({TCoreEvent::Opened, ticket, handle});
    EXPECT_EQ(Send(), TCoreAction::StartWorker);
    core->WorkerCreated(worker);
  }
  // The ticket's hold on itself and the core's on the ticket end as the handle closes and the
  // instance goes.
  ~ResendOrder() override {
    core->Apply({TCoreEvent::Closing, ticket});
    core->Apply({TCoreEvent::EndDestruction});
  }

  // An asynchronous send that went pending, then its completion.
  TCoreAction Send() {
    core->Apply({TCoreEvent::SendIssued, ticket});
    IssuedAndPending();
    return Complete();
  }
  void IssuedAndPending() {
    TCoreEvent pending(TCoreEvent::CallReturned, ticket);
    pending.Ok = true;
    core->Apply(pending);
  }
  TCoreAction Complete() { return core->Apply({TCoreEvent::Completed, nullptr, handle}).Action; }
  TCoreAction WorkerEnded() {
    TCoreEvent ended(TCoreEvent::WorkerEnded, ticket);
    ended.Thread = worker;
    return core->Apply(ended).Action;
  }

  const std::shared_ptr<TRequestCore> core = std::make_shared<TRequestCore>(nullptr, 0);
  const std::shared_ptr<TRequestTicket> ticket = std::make_shared<TRequestTicket>(core, true);
  const HINTERNET handle = reinterpret_cast<HINTERNET>(0x1000);
  const DWORD worker = 4242;
};

TEST_F(ResendOrder, ACompletionBeforeTheWorkerEndsRunsThatWorkerAgain) {
  core->Apply({TCoreEvent::SendIssued, ticket});
  IssuedAndPending();
  EXPECT_EQ(Complete(), TCoreAction::None);  // the worker is still ending
  EXPECT_EQ(WorkerEnded(), TCoreAction::Again);
  EXPECT_TRUE(core->WorkerRunning());
  EXPECT_EQ(WorkerEnded(), TCoreAction::None);
  EXPECT_FALSE(core->WorkerRunning());
}

TEST_F(ResendOrder, ACompletionAfterTheWorkerEndedStartsANewOne) {
  core->Apply({TCoreEvent::SendIssued, ticket});
  IssuedAndPending();
  EXPECT_EQ(WorkerEnded(), TCoreAction::None);
  EXPECT_FALSE(core->WorkerRunning());
  EXPECT_EQ(Complete(), TCoreAction::StartWorker);
  EXPECT_TRUE(core->WorkerRunning());
}

// A resend's completion that comes after a Cleanup (Stop from a handler) starts nothing.
TEST_F(ResendOrder, ACompletionOfACleanedUpRequestIsNotTaken) {
  core->Apply({TCoreEvent::SendIssued, ticket});
  IssuedAndPending();
  EXPECT_EQ(core->Apply({TCoreEvent::Cleanup, ticket}).Action, TCoreAction::CloseHandle);
  EXPECT_EQ(Complete(), TCoreAction::Refuse);
  EXPECT_EQ(WorkerEnded(), TCoreAction::None);
  EXPECT_FALSE(core->WorkerRunning());
}

// A read's completion that comes before the worker waits for it is kept for that wait (looked at
// here with the stop set, so a completion that was not kept shows as a read ended without data).
TEST_F(ResendOrder, AReadCompletionBeforeTheWorkerWaitsIsKeptForTheWait) {
  const std::atomic<bool> stopping = true;
  core->Apply({TCoreEvent::ReadIssued, ticket});
  IssuedAndPending();
  EXPECT_EQ(Complete(), TCoreAction::None);
  EXPECT_TRUE(core->AwaitRead(*ticket, stopping));
  // A failure told before the wait is kept as one.
  core->Apply({TCoreEvent::ReadIssued, ticket});
  IssuedAndPending();
  TCoreEvent failed(TCoreEvent::Completed, nullptr, handle);
  failed.Ok = false;
  EXPECT_EQ(core->Apply(failed).Action, TCoreAction::ReportReadFailure);
  core->Apply({TCoreEvent::ReadFailureTold, ticket});
  EXPECT_FALSE(core->AwaitRead(*ticket, stopping));
  // Nothing is pending any more: a stray completion is not taken.
  EXPECT_EQ(core->Apply({TCoreEvent::Completed, nullptr, handle}).Action, TCoreAction::Refuse);
}

}  // namespace
