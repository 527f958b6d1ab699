// The completion of an asynchronous resend, whichever of it and the end of the worker that sent
// it comes first, leads to one more pass over the request.
#include <gtest/gtest.h>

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

}  // namespace
