// The request's lane in the core: a send's completion gives the lane thread the worker's role, a
// pass whose read pends parks (no thread holds the role) and the read's completion goes on with
// it, and a Stop of a parked pass leaves its end to the request's closing on the lane.
#include <gtest/gtest.h>

#include <memory>

#include <uOrvane/request_core.h>

namespace {

constexpr DWORD LaneThread = 4242;
constexpr DWORD Owner = 7;

class Lane : public ::testing::Test {
 protected:
  Lane() {
    EXPECT_EQ(core->Apply({TCoreEvent::Start, ticket}).Action, TCoreAction::Proceed);
    core->Apply({TCoreEvent::Opened, ticket, handle});
    EXPECT_EQ(Send(), TCoreAction::RunPass);
  }
  // The ticket's hold on itself and the core's on the ticket end as the handle closes and the
  // instance goes.
  ~Lane() override {
    core->Apply({TCoreEvent::Closing, ticket});
    core->Apply({TCoreEvent::EndDestruction});
  }

  TCoreAction On(DWORD thread, TCoreEvent event) {
    event.Thread = thread;
    return core->Apply(event).Action;
  }
  // An asynchronous send that went pending, then its completion on the lane.
  TCoreAction Send() {
    core->Apply({TCoreEvent::SendIssued, ticket});
    TCoreEvent pending(TCoreEvent::CallReturned, ticket);
    pending.Ok = true;
    core->Apply(pending);
    return Complete(true);
  }
  TCoreAction Complete(bool ok) {
    TCoreEvent completed(TCoreEvent::Completed, nullptr, handle);
    completed.Ok = ok;
    return On(LaneThread, completed);
  }
  // The pass's read pends, and the pass unwinds to park.
  TCoreAction ReadPendsAndParks() {
    On(LaneThread, {TCoreEvent::ReadPended, ticket});
    return On(LaneThread, {TCoreEvent::Park, ticket});
  }
  TCoreAction Notification(DWORD status) {
    TCoreEvent in(TCoreEvent::NotificationIn, ticket);
    in.Status = status;
    const TCoreAction entered = On(LaneThread, in);
    if (entered != TCoreAction::Refuse) On(LaneThread, {TCoreEvent::NotificationOut, ticket});
    return entered;
  }

  const std::shared_ptr<TRequestCore> core = std::make_shared<TRequestCore>(nullptr, 0);
  const std::shared_ptr<TRequestTicket> ticket = std::make_shared<TRequestTicket>(core, true);
  const HINTERNET handle = reinterpret_cast<HINTERNET>(0x1000);
};

// An authentication resend ends the pass; its completion, on the same lane after it, runs the next.
TEST_F(Lane, AResendsCompletionRunsTheNextPass) {
  core->Apply({TCoreEvent::SendIssued, ticket});
  EXPECT_EQ(On(LaneThread, {TCoreEvent::WorkerEnded, ticket}), TCoreAction::None);
  EXPECT_FALSE(core->WorkerRunning());
  EXPECT_EQ(Complete(true), TCoreAction::RunPass);
  EXPECT_TRUE(core->WorkerRunning());
}

TEST_F(Lane, AParkedPassGoesOnWithItsReadsCompletion) {
  EXPECT_EQ(ReadPendsAndParks(), TCoreAction::None);
  EXPECT_TRUE(core->WorkerRunning()) << "a parked pass still counts for Stop";
  EXPECT_EQ(Complete(true), TCoreAction::ResumePass);
  EXPECT_EQ(On(LaneThread, {TCoreEvent::ReadTaken, ticket}), TCoreAction::Proceed);
  // A failed read is reported first; the pass goes on once that is told, and finds no data.
  EXPECT_EQ(ReadPendsAndParks(), TCoreAction::None);
  EXPECT_EQ(Complete(false), TCoreAction::ReportReadFailure);
  EXPECT_EQ(On(LaneThread, {TCoreEvent::ReadFailureTold, ticket}), TCoreAction::ResumePass);
  EXPECT_EQ(On(LaneThread, {TCoreEvent::ReadTaken, ticket}), TCoreAction::Refuse);
  // Nothing is pending any more: a stray completion is not taken.
  EXPECT_EQ(Complete(true), TCoreAction::Refuse);
  EXPECT_EQ(On(LaneThread, {TCoreEvent::WorkerEnded, ticket}), TCoreAction::None);
  EXPECT_FALSE(core->WorkerRunning());
}

// A Stop of a running pass keeps it from parking: it goes on at once and ends.
TEST_F(Lane, APassAskedToEndDoesNotPark) {
  EXPECT_EQ(On(Owner, {TCoreEvent::Stop}), TCoreAction::None);
  EXPECT_EQ(ReadPendsAndParks(), TCoreAction::Again);
  EXPECT_EQ(On(LaneThread, {TCoreEvent::ReadTaken, ticket}), TCoreAction::Refuse);
}

// A Stop of a parked pass closes the request; its progress no longer counts, and its closing, on
// the lane, takes the role to end the pass there.
TEST_F(Lane, TheClosingOfAStoppedParkedPassEndsItOnTheLane) {
  EXPECT_EQ(ReadPendsAndParks(), TCoreAction::None);
  EXPECT_EQ(On(Owner, {TCoreEvent::Stop}), TCoreAction::EndParked);
  EXPECT_EQ(Notification(INTERNET_STATUS_RESPONSE_RECEIVED), TCoreAction::Refuse);
  EXPECT_EQ(core->Apply({TCoreEvent::Cleanup}).Action, TCoreAction::CloseHandle);
  EXPECT_EQ(Complete(true), TCoreAction::Refuse) << "the read's late completion";
  EXPECT_EQ(Notification(INTERNET_STATUS_HANDLE_CLOSING), TCoreAction::ResumePass);
  EXPECT_EQ(On(LaneThread, {TCoreEvent::ReadTaken, ticket}), TCoreAction::Refuse);
}

// The closing of a parked pass that nobody asked to end (a destruction closes it) starts nothing.
TEST_F(Lane, TheClosingOfAParkedPassAloneStartsNothing) {
  EXPECT_EQ(ReadPendsAndParks(), TCoreAction::None);
  core->Apply({TCoreEvent::BeginDestruction});
  EXPECT_EQ(Notification(INTERNET_STATUS_HANDLE_CLOSING), TCoreAction::Refuse);
}

}  // namespace
