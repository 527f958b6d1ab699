// The library check: LastError, OnError and EInetError with the library's message.
#include <gtest/gtest.h>

#include "last_response.h"
#include "test_support.h"
#include "uOrvane/internals.h"

namespace {

using orvane_test::TableText;
using orvane_test::TCountingHandler;

class OrvaneCheck : public ::testing::Test {
 protected:
  OrvaneCheck() { component.SetOnError(onError.Event()); }

  // Runs the check as after a failed call whose thread error is code.
  void CheckFailure(DWORD code) {
    ::SetLastError(code);
    TOrvaneInternals::INetCheck(component, 0);
  }

  TOrvane component{nullptr};
  TCountingHandler onError;
};

TEST_F(OrvaneCheck, FailureFiresOnErrorOnceThenRaisesTheTableText) {
  int errorsSeenByHandler = -1;
  onError.action = [&](TObject*) { errorsSeenByHandler = onError.calls; };
  try {
    CheckFailure(ERROR_INTERNET_CANNOT_CONNECT);
    FAIL() << "nothing raised";
  } catch (const EInetError& e) {
    EXPECT_EQ(e.Message(), TableText(ERROR_INTERNET_CANNOT_CONNECT));
    EXPECT_FALSE(e.Message().empty());
    EXPECT_EQ(e.Message().substr(e.Message().size() - 2), "\r\n");
  }
  EXPECT_EQ(onError.calls, 1);
  EXPECT_EQ(errorsSeenByHandler, 1);
  EXPECT_EQ(component.LastError(), ERROR_INTERNET_CANNOT_CONNECT);
}

TEST_F(OrvaneCheck, NoErrorAndPendingAreNoFailures) {
  for (DWORD code : {DWORD{0}, ERROR_IO_PENDING}) {
    EXPECT_NO_THROW(CheckFailure(code));
    EXPECT_EQ(component.LastError(), code);
  }
  ::SetLastError(ERROR_INTERNET_TIMEOUT);
  EXPECT_NO_THROW(TOrvaneInternals::INetCheck(component, 1));
  EXPECT_EQ(component.LastError(), 0u);
  EXPECT_EQ(onError.calls, 0);
}

TEST_F(OrvaneCheck, ExtendedErrorAddsTheServersResponse) {
  wininet::SetLastResponseInfo(503, "HTTP/1.1 503 Service Unavailable");
  try {
    CheckFailure(ERROR_INTERNET_EXTENDED_ERROR);
    FAIL() << "nothing raised";
  } catch (const EInetError& e) {
    EXPECT_EQ(e.Message(), TableText(ERROR_INTERNET_EXTENDED_ERROR) +
                               "\r\nExtended error:503 - HTTP/1.1 503 Service Unavailable\r\n");
  }
}

TEST_F(OrvaneCheck, CodeWithoutTableTextGivesAnEmptyMessage) {
  try {
    CheckFailure(12999);
    FAIL() << "nothing raised";
  } catch (const EInetError& e) {
    EXPECT_EQ(e.Message(), "");
  }
  EXPECT_EQ(onError.calls, 1);
}

TEST_F(OrvaneCheck, AnOnErrorHandlersExceptionReplacesTheLibraryError) {
  onError.action = [](TObject*) { throw std::logic_error("handler"); };
  EXPECT_THROW(CheckFailure(ERROR_INTERNET_TIMEOUT), std::logic_error);
  EXPECT_EQ(component.LastError(), ERROR_INTERNET_TIMEOUT);
}

TEST_F(OrvaneCheck, SetLastErrorFiresForEveryReportableCode) {
  component.SetLastError(0);
  component.SetLastError(ERROR_IO_PENDING);
  EXPECT_EQ(onError.calls, 0);
  component.SetLastError(ERROR_INTERNET_TIMEOUT);
  component.SetLastError(ERROR_INTERNET_TIMEOUT);
  EXPECT_EQ(onError.calls, 2);
}

TEST_F(OrvaneCheck, AFailedStartIsReportedWithRaiseExceptionsOnAndOff) {
  for (bool raise : {true, false}) {
    TOrvane c(nullptr);
    TCountingHandler errors;
    c.SetOnError(errors.Event());
    c.SetRaiseExceptions(raise);
    c.SetHostName("127.0.0.1");
    c.SetPort(1);  // nothing listens on port 1
    if (raise) {
      EXPECT_THROW(c.StartSync(), EInetError);
    } else {
      EXPECT_FALSE(c.StartSync());
    }
    EXPECT_EQ(c.LastError(), ERROR_INTERNET_CANNOT_CONNECT);
    EXPECT_EQ(errors.calls, 1);
    EXPECT_TRUE(c.Busy());  // a failed start keeps its handles until Stop or Cleanup
    c.Stop();
    EXPECT_FALSE(c.Busy());
  }
}

}  // namespace
